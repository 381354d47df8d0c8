// The floor of the MIDI send benchmark: the least a program does to put the same controller
// messages on the same JACK port through the same library (RtMidi's C interface, linked): open
// the port by name, wait until the server's cycles carry the new connection (through a client of
// its own, as the library's is out of reach: what is sent before then is lost), send each message,
// at most eight in a period's time as zandrel does (more are dropped by the server), close.
//   midi_send_floor PORT PERIOD_US BYTE...   (three bytes a message)
#include <jack/jack.h>
#include <rtmidi_c.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string wanted = argv[1];
    const std::chrono::microseconds period{std::strtol(argv[2], nullptr, 10)};
    std::vector<unsigned char> bytes;
    for (int at = 3; at < argc; ++at) bytes.push_back(static_cast<unsigned char>(std::strtol(argv[at], nullptr, 10)));
    RtMidiOutPtr out = rtmidi_out_create(RTMIDI_API_UNIX_JACK, "floor");
    if (!out || !out->ok) return 1;
    unsigned int port = 0;
    for (const unsigned int count = rtmidi_get_port_count(out); port < count; ++port) {
        char name[256];
        int length = sizeof name;
        if (rtmidi_get_port_name(out, port, name, &length) >= 0 && wanted == name) break;
    }
    rtmidi_open_port(out, port, "output");
    jack_client_t* watch = jack_client_open("floor-watch", JackNoStartServer, nullptr);
    if (!watch) return 1;
    const jack_port_t* own = jack_port_by_name(watch, "floor:output");
    while (own && jack_port_connected_to(own, wanted.c_str()) != 1) std::this_thread::sleep_for(period / 4);
    auto window = std::chrono::steady_clock::now();
    int in_window = 0;
    for (std::size_t at = 0; at + 3 <= bytes.size(); at += 3) {
        if (in_window == 8) {
            std::this_thread::sleep_until(window + period);
            window = std::chrono::steady_clock::now();
            in_window = 0;
        }
        ++in_window;
        rtmidi_out_send_message(out, &bytes[at], 3);
    }
    jack_client_close(watch);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // as zandrel lingers
    rtmidi_close_port(out);
    rtmidi_out_free(out);
    return 0;
}
