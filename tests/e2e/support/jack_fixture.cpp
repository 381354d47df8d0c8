// The private JACK server and the test's MIDI client.
#include "e2e/support/jack_fixture.hpp"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <thread>

#include "e2e/support/terminal_harness.hpp"

namespace zandrel::e2e {
namespace {

using namespace std::chrono_literals;

std::atomic<int> servers_started{0};

void quiet(const char* /*message*/) {}

// A client that connects to `server` without starting one, or null.
jack_client_t* connect(const std::string& server, const char* client_name) {
    jack_status_t status{};
    return jack_client_open(client_name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                            server.c_str());
}

template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + scaled_timeout(timeout);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// JACK servers of one user share a metadata database in /dev/shm, which a server that ends removes
// under the clients of the others (they then write its loss on standard error). One test's server
// at a time on the machine, then: each holds a lock on the server's own program file while its
// server runs, which creates no file and leaves none behind. Within one suite ctest runs these
// tests one after another; the wait is for another suite's server on the same machine.
int lock_jack_servers() {
    const int fd = ::open("/usr/bin/jackd", O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("jackd is not installed (package jackd2)");
    const bool locked = wait_until([fd] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }, 90s);
    if (!locked) {
        ::close(fd);
        throw std::runtime_error("another test's JACK server ran for 90 s");
    }
    return fd;
}

}  // namespace

JackServer::JackServer()
    : name_("zandrel-test-" + std::to_string(::getpid()) + "-" + std::to_string(servers_started++)),
      lock_(lock_jack_servers()) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // dies with the test, even when the test is killed
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
        // Synchronous (-S): each cycle waits for every client, up to 10 s (-t), so that a client
        // that a busy machine holds back is late rather than passed over with its messages. A
        // period of 256 frames at 48 kHz: 5.3 ms a cycle.
        ::execlp("jackd", "jackd", "--no-realtime", "-S", "-t", "10000", "-n", name_.c_str(), "-d", "dummy", "-r",
                 "48000", "-p", "256", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const bool up = wait_until(
        [this] {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;  // it ended: no point in waiting
            }
            jack_client_t* probe = connect(name_, ("probe-" + std::to_string(::getpid())).c_str());
            if (probe) jack_client_close(probe);
            return probe != nullptr;
        },
        10s);
    if (!up || pid_ < 0) {
        stop();
        throw std::runtime_error("the JACK server " + name_ + " did not start (jackd -d dummy, package jackd2)");
    }
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
}

JackServer::~JackServer() { stop(); }

void JackServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!wait_until([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    if (lock_ >= 0) ::close(lock_);  // the next test's server may start
    lock_ = -1;
}

JackPeer::JackPeer(const JackServer& server, const std::vector<std::string>& extra_inputs)
    : name_("peer-" + std::to_string(::getpid())) {
    client_ = connect(server.name(), name_.c_str());
    if (!client_) throw std::runtime_error("cannot connect to the JACK server " + server.name());
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (const std::string& name : extra_inputs)
        extra_.push_back(jack_port_register(client_, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
    if (!in_ || !out_ || jack_set_process_callback(client_, &JackPeer::process, this) != 0 ||
        jack_activate(client_) != 0)
        throw std::runtime_error("cannot set up the test's JACK client");
}

JackPeer::~JackPeer() {
    jack_deactivate(client_);
    jack_client_close(client_);
}

int JackPeer::process(unsigned int frames, void* self) {
    auto& peer = *static_cast<JackPeer*>(self);
    void* in = jack_port_get_buffer(peer.in_, frames);
    void* out = jack_port_get_buffer(peer.out_, frames);
    jack_midi_clear_buffer(out);
    const std::lock_guard lock(peer.mutex_);  // held briefly by the test: a cycle's events are gone after it
    const std::uint32_t events = jack_midi_get_event_count(in);
    for (std::uint32_t index = 0; index < events; ++index) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, in, index) == 0)
            peer.received_.emplace_back(event.buffer, event.buffer + event.size);
    }
    if (!peer.to_send_.empty()) {
        const MidiBytes& message = peer.to_send_.front();
        if (jack_midi_event_write(out, 0, message.data(), message.size()) == 0) peer.to_send_.pop_front();
    }
    return 0;
}

std::vector<MidiBytes> JackPeer::wait_for_messages(std::size_t count, std::chrono::milliseconds timeout) {
    wait_until(
        [&] {
            const std::lock_guard lock(mutex_);
            return received_.size() >= count;
        },
        timeout);
    const std::lock_guard lock(mutex_);
    return received_;
}

bool JackPeer::wait_for_listener(std::chrono::milliseconds timeout) {
    return wait_until([this] { return jack_port_connected(out_) > 0; }, timeout);
}

void JackPeer::send(const std::vector<MidiBytes>& messages) {
    const std::lock_guard lock(mutex_);
    to_send_.insert(to_send_.end(), messages.begin(), messages.end());
}

}  // namespace zandrel::e2e
