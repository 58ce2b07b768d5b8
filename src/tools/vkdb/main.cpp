/*
 * Entry point of vkdb: picks the command named by the first argument from allCommands() and runs
 * it with the remaining arguments, writing output to stdout. It turns the command's exceptions
 * into messages on stderr and exit codes.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/engine_error.h"
#include "tools/vkdb/commands.h"

namespace {

void printHelp(std::ostream& out)
{
    out << "usage: vkdb COMMAND [ARGS]\n";
    for (const auto& c : vkdb::allCommands())
        out << "  vkdb " << c.name << ' ' << c.usage << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    // With no arguments, help goes to stderr and the exit code is 2. An explicit help request
    // prints to stdout and exits 0.
    if (words.empty() || words[0] == "help" || words[0] == "--help") {
        printHelp(words.empty() ? std::cerr : std::cout);
        return words.empty() ? 2 : 0;
    }
    for (const auto& c : vkdb::allCommands()) {
        if (c.name != words[0])
            continue;
        try {
            // subspan(1) drops the command name, so each command sees only its own arguments.
            return c.run(vkdb::Args(words).subspan(1), std::cout);
        } catch (const vkdb::UsageError& e) {
            std::cerr << "vkdb " << c.name << ": " << e.message << "\nusage: vkdb " << c.name
                      << ' ' << c.usage << '\n';
            return 2;
        } catch (const engine::EngineError& e) {
            std::cerr << "vkdb: " << e.what() << '\n';
            return 1;
        } catch (const std::exception& e) {
            std::cerr << "vkdb: " << e.what() << '\n';
            return 1;
        }
    }
    std::cerr << "vkdb: unknown command '" << words[0] << "'\n";
    printHelp(std::cerr);
    return 2;
}
