// The farewell: cascade, rising sweeps, falling sweeps, normal colours, the regular end.
#include "screens/exit_sequence.hpp"

#include <cmath>
#include <string_view>

#include "console/console.hpp"
#include "sound/tone_generator.hpp"

namespace zandrel {
namespace {

constexpr std::string_view CASCADE_TEXT = "DOS RULES!!!";
constexpr int CASCADE_PASSES = 2;
constexpr int CASCADE_LAST_COLOR = 15;

constexpr float RISING_FIRST_START = 100.0f;
constexpr float RISING_LAST_START = 1000.0f;
constexpr float RISING_START_STEP = 100.0f;
constexpr float RISING_SPAN = 200.0f;
constexpr float RISING_STEP = 10.0f;
constexpr float RISING_DURATION = 0.06f;

constexpr float FALLING_SWEEPS = 12.0f;
constexpr float FALLING_START = 4000.0f;
constexpr float FALLING_STEP = 200.0f;
constexpr float FALLING_LOWEST = 10.0f;
constexpr float FALLING_DURATION = 0.05f;

// The counters count in single precision; the frequency is the counter to the nearest integer.
int frequency_of(float counter) { return static_cast<int>(std::nearbyint(counter)); }

// Each line keeps the background (black, as the menu leaves it) and takes foreground 1 to 15.
void show_cascade(Console& console) {
    for (int pass = 0; pass < CASCADE_PASSES; ++pass) {
        for (int color = 1; color <= CASCADE_LAST_COLOR; ++color) {
            console.set_color(color);
            console.print_line(CASCADE_TEXT);
        }
    }
}

void play_rising_sweeps(ToneGenerator& tones) {
    for (float start = RISING_FIRST_START; start <= RISING_LAST_START; start += RISING_START_STEP) {
        const float end = start + RISING_SPAN;
        for (float f = start; f <= end; f += RISING_STEP) tones.play_tone(frequency_of(f), RISING_DURATION);
    }
}

void play_falling_sweeps(ToneGenerator& tones) {
    for (float sweep = 1.0f; sweep <= FALLING_SWEEPS; sweep += 1.0f) {
        for (float f = FALLING_START; f >= FALLING_LOWEST; f -= FALLING_STEP)
            tones.play_tone(frequency_of(f), FALLING_DURATION);
    }
}

}  // namespace

void play_farewell_tones(ToneGenerator& tones) {
    play_rising_sweeps(tones);
    play_falling_sweeps(tones);
}

ScreenId exit_sequence(Program& program) {
    program.runtime.line_number = line::EXIT_SEQUENCE;
    Console& console = program.console;
    show_cascade(console);
    console.present();  // on the terminal before the first tone
    play_farewell_tones(program.tones);
    console.set_color(NORMAL_COLOR);
    // The regular end lets the last two or three queued tones sound out rather than cutting them
    // off; the end of the program then finds the speaker quiet.
    program.tones.finish();
    return ScreenId::ProgramEnd;
}

}  // namespace zandrel
