/*
 * Writes every record of a table as JSON lines or as TSV. runExport checks the format and opens
 * the table in the order of its first index, or in physical order without one. It then hands the
 * open table to writeJsonl or writeTsv, and both walk it from first() to eof().
 */
#include <iostream>
#include <ostream>
#include <stdexcept>

#include "tools/vkdb/options.h"
#include "tools/vkdb/commands.h"
#include "tools/vkdb/database_access.h"
#include "tools/vkdb/field_text.h"

namespace vkdb {

namespace {

// Each record becomes one JSON object on its own line, with the field names as keys in field order
// and the values from jsonOf.
void writeJsonl(engine::Table& table, std::ostream& out)
{
    const auto& fields = table.fields();
    for (table.first(); !table.eof(); table.next()) {
        out << '{';
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const engine::Field& f = *fields[i];
            out << (i ? "," : "") << jsonQuoted(f.fieldName()) << ':' << jsonOf(f.definition(), f.value());
        }
        out << "}\n";
    }
}

// Two text columns; a value holding a tab or a line break cannot be written and ends the export
// with an error naming the record.
void writeTsv(engine::Table& table, std::ostream& out)
{
    const auto& fields = table.fields();
    // Both shape checks run before any record is written, so a table unfit for TSV produces no
    // partial output.
    if (fields.size() != 2)
        throw std::runtime_error("--format tsv writes two text fields; table '" + table.tableName() + "' has " +
                                 std::to_string(fields.size()) + " fields (use --format jsonl)");
    for (const auto& f : fields)
        if (valueFormOf(f->definition()) != ValueForm::Text)
            throw std::runtime_error("--format tsv writes text fields only; field '" + f->fieldName() +
                                     "' is not one (use --format jsonl)");
    // number counts records from 1 in export order, so an error can name the record; the message
    // also quotes the record's first field.
    std::int64_t number = 0;
    for (table.first(); !table.eof(); table.next()) {
        ++number;
        const std::string first = textOf(fields[0]->definition(), fields[0]->value());
        const std::string second = textOf(fields[1]->definition(), fields[1]->value());
        // A tab, CR or LF in either field stops the export; records before it have already gone to
        // out.
        for (const auto* text : {&first, &second})
            if (text->find_first_of("\t\r\n") != std::string::npos)
                throw std::runtime_error("record " + std::to_string(number) + " ('" + first + "'): field '" +
                                         fields[text == &first ? 0 : 1]->fieldName() +
                                         "' holds a tab or a line break, which TSV cannot carry (use --format jsonl)");
        out << first << '\t' << second << '\n';
    }
}

} // namespace

int runExport(Args args, std::ostream& out)
{
    const ParsedArgs a = parseArgs(args, {"--format", "--password"});
    a.expectPositional({"FILE", "TABLE"});
    const std::string format = a.option("--format", "jsonl");
    if (format != "jsonl" && format != "tsv")
        throw UsageError{"--format takes 'jsonl' or 'tsv', not '" + format + "'"};

    DatabaseAccess access(a.positional[0], a.option("--password"));
    // The first index gives the order; without one the records come as they lie in the file.
    const auto storage = access.tableStorage(a.positional[1]);
    const auto& indexes = storage->metadata().indexes;
    auto table = access.openTable(a.positional[1], indexes.size() > 0 ? indexes[0].name : std::string());
    if (format == "tsv")
        writeTsv(*table, out);
    else
        writeJsonl(*table, out);
    // Flushes so every written record reaches the stream before the exit code is returned.
    out.flush();
    return 0;
}

} // namespace vkdb
