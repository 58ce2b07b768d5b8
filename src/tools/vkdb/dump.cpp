/*
 * Prints a table's definitions and records for people to read. runDump reads the stored metadata
 * through the table's storage and opens a table object in the order of the first index, if there
 * is one. It then writes the fields, indexes and constraints, each through its line builder, and
 * finally up to --limit records, each value rendered by shown. Field names are padded to the
 * longest name so the columns line up.
 */
#include <iomanip>
#include <limits>
#include <ostream>

#include "engine/storage/constraint_def.h"
#include "engine/storage/data_types.h"
#include "tools/vkdb/options.h"
#include "tools/vkdb/commands.h"
#include "tools/vkdb/database_access.h"
#include "tools/vkdb/field_text.h"

namespace vkdb {

namespace {

// Builds a field's type description: the type name, its size where the type has one, BLOB block
// size and compression, the autoincrement range and the default value.
std::string fieldLine(const engine::FieldDef& f)
{
    std::string line = std::string(engine::dataTypeName(f.dataType));
    if (engine::needsSize(f.dataType))
        line += "(" + std::to_string(f.size) + ")";
    if (f.isBlob()) {
        line += ", BLOB blocks of " + std::to_string(f.blobBlockSize) + " bytes";
        // Compression details are added only for a non-zero algorithm.
        if (f.blobCompressionAlgorithm != 0)
            line += ", compression algorithm " + std::to_string(f.blobCompressionAlgorithm) + " mode " +
                    std::to_string(f.blobCompressionMode);
    }
    if (f.isAutoinc())
        line += ", autoinc from " + std::to_string(f.autoincInitialValue) + " by " +
                std::to_string(f.autoincIncrement) + " within " + std::to_string(f.autoincMinValue) + ".." +
                std::to_string(f.autoincMaxValue) + (f.autoincCycled ? ", cycled" : "");
    if (!f.defaultValue.isNull())
        line += ", default " + f.defaultValue.toText();
    return line;
}

std::string indexLine(const engine::IndexDef& index)
{
    std::string line = "on ";
    // Columns after the first are joined with ", ". Each column notes its direction, its case
    // handling and how many characters its key keeps.
    for (std::size_t i = 0; i < index.columns.size(); ++i) {
        const auto& c = index.columns[i];
        line += (i ? ", " : "") + c.fieldName + (c.descending ? " descending" : "") +
                (c.caseInsensitive ? " case-insensitive" : "") + " (key keeps " + std::to_string(c.maxIndexedSize) +
                " characters)";
    }
    // Primary is checked first, so a primary index is never also labelled unique.
    if (index.primary)
        line += "; primary";
    else if (index.unique)
        line += "; unique";
    return line;
}

std::string constraintLine(const engine::ConstraintDef& c)
{
    switch (c.type()) {
    case engine::ConstraintType::PrimaryKey: return "primary key through index " + c.target.name;
    case engine::ConstraintType::Unique: return "unique through index " + c.target.name;
    case engine::ConstraintType::NotNull: return "field " + c.target.name + " not NULL";
    // A NULL bound is shown as "-"; a check with only a maximum of 10 reads "within - .. 10". The
    // downcast relies on type() being Check.
    case engine::ConstraintType::Check: {
        const auto& check = static_cast<const engine::ConstraintDefCheck&>(c);
        return "field " + c.target.name + " within " +
               (check.minimum.isNull() ? std::string("-") : check.minimum.toText()) + " .. " +
               (check.maximum.isNull() ? std::string("-") : check.maximum.toText());
    }
    }
    // Reached only for a constraint type no case handles; its number is printed instead.
    return "type " + std::to_string(static_cast<int>(c.type()));
}

// A value as people read it: texts in full, line breaks shown as "\n", bytes by their count.
std::string shown(const engine::FieldDef& def, const engine::FieldValue& value)
{
    // NULL prints as the word NULL. Bytes show only their count, other non-text forms use their
    // JSON text, and CR and LF in text are escaped so each value stays on one line.
    if (!value)
        return "NULL";
    const ValueForm form = valueFormOf(def);
    if (form == ValueForm::Bytes)
        return "(" + std::to_string(value->size()) + " bytes)";
    if (form != ValueForm::Text)
        return jsonOf(def, value);
    std::string out;
    for (const char c : textOf(def, value)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

} // namespace

int runDump(Args args, std::ostream& out)
{
    const ParsedArgs a = parseArgs(args, {"--limit", "--password"});
    a.expectPositional({"FILE", "TABLE"});
    // Without --limit every record is shown. A limit of 0 is allowed; it prints the definitions
    // and the count but no records.
    const long long limit = a.has("--limit")
                                ? parseNumber(a.option("--limit"), "--limit", 0, std::numeric_limits<int>::max())
                                : std::numeric_limits<long long>::max();

    DatabaseAccess access(a.positional[0], a.option("--password"));
    const auto storage = access.tableStorage(a.positional[1]);
    const engine::TableMetadata& meta = storage->metadata();
    // An empty index name means physical order, and the "Records:" line says which order applies.
    const std::string order = meta.indexes.size() > 0 ? meta.indexes[0].name : std::string();
    auto table = access.openTable(a.positional[1], order);

    // width is the length of the longest field name; it aligns both the field list and the record
    // lines.
    std::size_t width = 0;
    for (const auto& f : meta.fields)
        width = std::max(width, f->name.size());
    out << "Table '" << table->tableName() << "' of " << a.positional[0] << "\n\nFields:\n";
    for (std::size_t i = 0; i < meta.fields.size(); ++i)
        out << "  " << std::setw(3) << i + 1 << "  " << std::left << std::setw(static_cast<int>(width))
            << meta.fields[i].name << std::right << "  " << fieldLine(meta.fields[i]) << '\n';
    out << "\nIndexes:" << (meta.indexes.size() == 0 ? " none\n" : "\n");
    for (const auto& index : meta.indexes)
        out << "  " << index->name << ": " << indexLine(*index) << '\n';
    out << "\nConstraints:" << (meta.constraints.size() == 0 ? " none\n" : "\n");
    for (const auto& c : meta.constraints)
        out << "  " << c->name << ": " << constraintLine(*c) << '\n';

    const std::int64_t count = table->recordCount();
    out << "\nRecords: " << count << (order.empty() ? " in physical order" : " in the order of index " + order);
    // The note appears only when the limit cuts the list short; with limit 10 and 25 records it
    // reads "the first 10 shown".
    if (limit < count)
        out << ", the first " << limit << " shown";
    out << '\n';
    long long n = 0;
    // Stops at the end of the table or once n reaches the limit; records are numbered from 1.
    for (table->first(); !table->eof() && n < limit; table->next()) {
        out << "  [" << ++n << "]\n";
        for (const auto& f : table->fields())
            out << "    " << std::left << std::setw(static_cast<int>(width + 1)) << f->fieldName() + ":" << std::right
                << ' ' << shown(f->definition(), f->value()) << '\n';
    }
    return 0;
}

} // namespace vkdb
