/*
 * Turns the command-line arguments into Options, starting from the defaults in Options and
 * overwriting each one named; the last of a repeated option wins. Every option takes the following
 * argument as its value, so help is recognised only where an option is expected: in --port --help,
 * --help is read as the port and rejected.
 */
#include "options.h"

#include <charconv>
#include <string_view>

namespace morvane::standin {

namespace {

const char usage[] =
    "usage: morvane-standin [--port N] [--cert FILE] [--key FILE] [--state FILE]\n"
    "\n"
    "Serves the Morvane service API under https://127.0.0.1:N/api/ for development.\n"
    "  --port N      port on 127.0.0.1 (default 8443)\n"
    "  --cert FILE   PEM certificate the server presents (default cert.pem)\n"
    "  --key FILE    its PEM private key (default key.pem)\n"
    "  --state FILE  keep signed-up accounts and sessions in FILE across restarts\n"
    "Demo account: demo@morvane.test. Voucher codes: MORVANE-DEMO (works once), MORVANE-WITHDRAWN.\n";

std::optional<int> portNumber(std::string_view text)
{
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be a decimal number. 80x, +80 and an overflowing value fail in
    // from_chars or the end check, and -1 passes them but not the range check.
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<Options> parseOptions(int argc, char **argv, std::ostream &out, int &exitCode)
{
    Options options;
    // Returns std::nullopt_t, which each return fail(...) turns into an empty optional; exit code
    // 2 marks a usage mistake, 0 a help request.
    const auto fail = [&](const std::string &mistake) {
        out << "morvane-standin: " << mistake << "\n" << usage;
        exitCode = 2;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            out << usage;
            exitCode = 0;
            return std::nullopt;
        }
        if (i + 1 >= argc)
            return fail(std::string(option) + " needs a value or is not an option");
        const std::string value = argv[++i];
        if (option == "--port") {
            const std::optional<int> port = portNumber(value);
            if (!port)
                return fail("the port must be a number from 1 to 65535");
            options.port = *port;
        } else if (option == "--cert") {
            options.certificatePath = value;
        } else if (option == "--key") {
            options.privateKeyPath = value;
        } else if (option == "--state") {
            options.stateFile = value;
        } else {
            return fail("unknown option " + std::string(option));
        }
    }
    return options;
}

} // namespace morvane::standin
