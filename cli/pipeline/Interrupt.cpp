#include "cli/pipeline/Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace tarnwerk::cli
{
namespace
{

std::atomic<int> received{0};
std::atomic<void (*)()> onInterruption{nullptr};

sigset_t Stopping()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void CatchInterrupts()
{
    const sigset_t set = Stopping();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The waiting thread stays until the program ends; a second signal changes nothing.
    std::thread([set] {
        while (true)
        {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || received.load() != 0)
                continue;
            received = signal;
            if (void (*hook)() = onInterruption.load())
                hook();
        }
    }).detach();
}

void OnInterruption(void (*hook)())
{
    onInterruption = hook;
}

int Interruption()
{
    return received.load();
}

void EndByInterruption()
{
    const int signal = received.load();
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    std::_Exit(128 + signal); // were the signal ignored after all
}

} // namespace tarnwerk::cli
