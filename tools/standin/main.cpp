// morvane-standin: a stand-in for the Morvane service, for running the application on one
// machine. See --help.
#include "options.h"
#include "standinserver.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <pthread.h>
#include <thread>

using namespace morvane::standin;

int main(int argc, char **argv)
{
    int exitCode = 0;
    const std::optional<Options> options = parseOptions(argc, argv, std::cerr, exitCode);
    if (!options)
        return exitCode;

    // The server threads inherit this mask, so only the wait below hears INT and TERM.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that hangs up early leaves a server thread writing to a closed socket.
    std::signal(SIGPIPE, SIG_IGN);

    StandinServer server(options->certificatePath, options->privateKeyPath, options->stateFile);
    if (!server.isValid()) {
        std::cerr << "morvane-standin: cannot load the certificate " << options->certificatePath << " and key "
                  << options->privateKeyPath << "\n";
        return 1;
    }
    if (!server.bind(options->port)) {
        std::cerr << "morvane-standin: cannot listen on 127.0.0.1:" << options->port << "\n";
        return 1;
    }
    std::cerr << "morvane-standin: serving https://127.0.0.1:" << options->port << "/api/ (demo account "
              << AccountBook::demoEmail << ")" << std::endl;

    std::atomic<bool> ended = false;
    std::thread serving([&server, &ended] {
        server.run();
        ended = true;
    });
    // A stop request before the server runs would go unheard; meanwhile a signal waits, blocked.
    while (!server.isRunning() && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended) {
        serving.join();
        std::cerr << "morvane-standin: the server could not start" << std::endl;
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    serving.join();
    std::cerr << "morvane-standin: stopped" << std::endl;
    return 0;
}
