// `screendeck-host audit [--user U] [--since T] [--file FILE]`: prints the
// audit trail, oldest first, across its rotated files.
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>

#include "audit/AuditEvent.h"
#include "audit/AuditLog.h"
#include "cli/CommandLine.h"
#include "commands/Subcommand.h"

namespace kx::host {
namespace {

struct AuditOptions {
    std::string file = "/var/log/screendeck/audit.log";
    std::string user;
    std::string since;
    // No option changes this; it goes to filesOf together with the file name.
    int keep = 5;
};

const SubcommandRegistration auditRegistration{
    "audit", "Print the audit trail: every operator action, login, logout and refusal",
    [](CLI::App& sub) -> std::function<int()> {
        // Shared because the options outlive this callback: CLI11 fills them while parsing, and
        // the returned function reads them later.
        auto options = std::make_shared<AuditOptions>();
        sub.add_option("--file", options->file, "the trail (its rotated files FILE.1 ... too)")
            ->capture_default_str();
        sub.add_option("--user", options->user, "only the entries of this user");
        sub.add_option("--since", options->since,
                       "only entries at or after this UTC time: YYYY-MM-DD[THH[:MM[:SS]]]")
            ->check(CLI::Validator(
                [](const std::string& text) {
                    // The optional groups are nested, so a finer unit needs the coarser one before
                    // it: "2024-03-05T14" matches, "2024-03-05T14:" does not.
                    static const std::regex form(
                        R"(\d{4}-\d{2}-\d{2}(T\d{2}(:\d{2}(:\d{2}(\.\d{1,3})?)?)?)?Z?)");
                    // For CLI11 an empty result means accepted; other text is the error shown.
                    return std::regex_match(text, form) ? std::string()
                                                        : "'" + text + "' is not such a time";
                },
                "TIME"));
        sub.footer("One JSON object a line: time (UTC), user, address, program, pad or wall, "
                   "action, detail. Lines that are not such an object are skipped.\n"
                   "Exit codes: 0 printed, 1 the trail cannot be read, 2 bad usage.");
        return [options] {
            // Works on a copy without the 'Z', so that what remains can be compared as the
            // beginning of an entry's time.
            std::string since = options->since;
            if (!since.empty() && since.back() == 'Z')
                since.pop_back();
            const std::vector<std::string> files =
                audit::AuditLog::filesOf(options->file, options->keep);
            if (files.empty()) {
                std::cerr << "audit: no trail at " << options->file << '\n';
                return cli::kExitFailed;
            }
            for (const std::string& file : files) {
                std::ifstream in(file);
                // A file that does not open ends the command as failed, though lines of the files
                // before it are already printed.
                if (!in) {
                    std::cerr << "audit: cannot read " << file << '\n';
                    return cli::kExitFailed;
                }
                std::string line;
                while (std::getline(in, line)) {
                    const auto fields = audit::readAuditLine(line);
                    // Times compare as text, over the length of `since` only: with
                    // "2024-03-05T14", an entry at 2024-03-05T14:07:09 is equal and stays, one at
                    // 2024-03-05T13:59:59 is smaller and is skipped. An empty `since` compares
                    // nothing and keeps every entry.
                    if (!fields || (!options->user.empty() && fields->user != options->user) ||
                        fields->time.compare(0, since.size(), since) < 0)
                        continue;
                    std::cout << line << '\n';
                }
            }
            return cli::kExitDone;
        };
    }};

} // namespace
} // namespace kx::host
