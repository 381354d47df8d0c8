// The POSIX speaker's sink: its player thread keeps every signal away from itself.
#include "posix/pulse_sink.hpp"

#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

namespace zandrel {
namespace {

// Signals never go to the speaker's player thread: the program's waits must be woken by them. The
// mask of the thread that started the player stays as it was.
TEST(TonePlayer, TheSpeakersPlayerThreadBlocksEverySignal) {
    std::vector<int> unblocked;
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &before);
    std::thread player = make_speaker_sink()->start_player([&unblocked] {
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (const int signal : {SIGINT, SIGWINCH, SIGTSTP, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGCHLD})
            if (!sigismember(&mask, signal)) unblocked.push_back(signal);
    });
    player.join();
    EXPECT_TRUE(unblocked.empty()) << "signal " << unblocked.front() << " reaches the player";
    sigset_t after;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &after);
    for (int signal = 1; signal < SIGRTMIN; ++signal)
        EXPECT_EQ(sigismember(&before, signal), sigismember(&after, signal)) << "signal " << signal;
}

}  // namespace
}  // namespace zandrel
