#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace engine {
struct DatabaseCheckResult;
}

namespace vkdb {

// Arguments after the command name, as given on the command line.
using Args = std::span<const std::string>;

// A command writes its report to `out` and returns the process exit code. Failures of the
// engine propagate as exceptions; main prints them and exits non-zero.
struct Command {
    std::string_view name;
    std::string_view usage;
    int (*run)(Args args, std::ostream& out);
};

// Every command of the tool, in the order `help` lists them.
std::span<const Command> allCommands();

// Thrown for a command line that does not fit the command's usage.
struct UsageError {
    std::string message;
};

// vkdb create FILE [--page-size N] [--max-connections N] [--password P [--algorithm N]]:
// a new, empty database.
int runCreate(Args args, std::ostream& out);
// vkdb info FILE [--password P]: header fields, area offsets, the page map, the system
// directory, the session slots and the tables of a database.
int runInfo(Args args, std::ostream& out);
// vkdb tables FILE [--password P]: the tables of a database, one line each, in catalogue order.
int runTables(Args args, std::ostream& out);
// vkdb import FILE TABLE SOURCE [--create dictionary|word] [--strict] [--password P]: adds the
// entries of a .tsv or .jsonl file, or of every .tsv file of a folder, to a table through the
// table object, creating the file (and with --create the table) first. Unreadable lines and
// duplicates are reported with file and line and skipped; unreadable lines make the exit code
// 1, and with --strict duplicates do too (a file the failed run created is then removed).
int runImport(Args args, std::ostream& out);
// vkdb export FILE TABLE [--format jsonl|tsv] [--password P]: every record, in the order of the
// table's first index (else physical order), as JSON lines or as two TSV columns.
int runExport(Args args, std::ostream& out);
// vkdb dump FILE TABLE [--limit N] [--password P]: definitions and records for people.
int runDump(Args args, std::ostream& out);
// vkdb check FILE [--password P]: the integrity check of every table; exit code 1 on any fault.
int runCheck(Args args, std::ostream& out);
// vkdb repair FILE [--password P]: opens the file answering yes to the repair question, with
// progress, then checks it; exit code 1 when the repair or the check reports a problem.
int runRepair(Args args, std::ostream& out);

// vkdb pack --algorithm 1..3 --mode 0..9 IN OUT: writes the compressed buffer of a whole file
// (zlib, bzip2, or the PPMd variant G header and stream).
int runPack(Args args, std::ostream& out);
// vkdb unpack --algorithm 1..3 IN OUT: reverses pack.
int runUnpack(Args args, std::ostream& out);

// The report of a check: tables with their record counts and every problem; a summary line.
void printCheckResult(const engine::DatabaseCheckResult& result, std::ostream& out);

} // namespace vkdb
