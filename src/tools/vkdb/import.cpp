#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/core/text_codec.h"
#include "tools/vkdb/options.h"
#include "tools/vkdb/commands.h"
#include "tools/vkdb/database_access.h"
#include "tools/vkdb/field_text.h"
#include "tools/vkdb/json_line.h"
#include "tools/vkdb/markup_rtf.h"
#include "tools/vkdb/source_reader.h"

namespace vkdb {

namespace {

// New files get as many session slots as the program's database objects ask for.
constexpr int kNewFileMaxConnections = 20;

// Adds the lines of a source to an open table, one record each, through the table object:
// insert, field values, post. Problems are reported on `err` with file and line and counted;
// the line is skipped and the import goes on. The caller runs it inside a transaction, where a
// refused post would take every record before it along: duplicates of the first field are
// therefore found before posting, through `keys` (a second table object in the order of the
// unique index on that field) or, without one, by the values seen.
class Importer {
public:
    // `duplicateText` says why `keys` refuses a duplicate.
    Importer(engine::Table& table, engine::Table* keys, std::string duplicateText, std::ostream& err)
        : table_(table), keys_(keys), duplicateText_(std::move(duplicateText)), err_(err)
    {
        if (table_.fields().size() < 2)
            throw std::runtime_error("table '" + table_.tableName() + "' has fewer than two fields");
        if (!keys_)
            for (table_.first(); !table_.eof(); table_.next())
                seen_.insert(table_.fields()[0]->value().value_or(std::string()));
    }

    void run(SourceReader& source)
    {
        const auto start = std::chrono::steady_clock::now();
        auto lastReport = start;
        SourceLine line;
        while (source.next(line)) {
            ++linesRead_;
            try {
                if (source.format() == SourceReader::Format::Tsv)
                    addTsv(line);
                else
                    addJsonl(line);
            } catch (const std::invalid_argument& e) {
                ++unreadable_;
                err_ << line.where() << ": " << e.what() << '\n';
            }
            if (linesRead_ % 256 == 0) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastReport >= std::chrono::seconds(2)) {
                    lastReport = now;
                    err_ << "vkdb import: " << linesRead_ << " lines read, " << added_ << " records added ("
                         << line.file << ")\n";
                }
            }
        }
    }

    std::size_t linesRead() const { return linesRead_; }
    std::size_t added() const { return added_; }
    std::size_t duplicates() const { return duplicates_; }
    std::size_t unreadable() const { return unreadable_; }

private:
    void addTsv(const SourceLine& line)
    {
        const auto tab = line.text.find('\t');
        if (tab == std::string::npos)
            throw std::invalid_argument("no TAB between the word and its translation");
        const std::string word = line.text.substr(0, tab);
        const std::string translation = line.text.substr(tab + 1);
        if (word.empty())
            throw std::invalid_argument("empty word");
        if (!engine::isValidUtf8(word) || !engine::isValidUtf8(translation))
            throw std::invalid_argument("not valid UTF-8");
        engine::Field& first = *table_.fields()[0];
        engine::Field& second = *table_.fields()[1];
        checkFits(first.definition(), word);
        checkFits(second.definition(), translation);
        std::string stored = translation;
        if (second.definition().baseType == engine::base_type::Memo && !isRtf(translation))
            stored = usesMarkup(translation) ? markupToRtf(translation) : engine::encode8bit(translation);
        store(line, word, [&] {
            first.setAsString(word);
            second.setAsString(stored);
        });
    }

    void addJsonl(const SourceLine& line)
    {
        const JsonObject object = parseJsonObjectLine(line.text);
        std::vector<std::pair<engine::Field*, std::optional<std::string>>> values;
        std::string headword;
        for (const auto& [name, value] : object) {
            engine::Field* f = table_.findField(name);
            if (!f)
                throw std::invalid_argument("table '" + table_.tableName() + "' has no field '" + name + "'");
            values.emplace_back(f, fieldTextOfJson(f->definition(), value));
            if (f->index() == 0)
                headword = value.text;
        }
        store(line, headword, [&] {
            for (auto& [f, text] : values) {
                if (text)
                    f->setAsString(*text);
                else
                    f->clear();
            }
        });
    }

    // Inserts one record whose values `assign` sets; a record the table refuses is reported
    // and dropped.
    void store(const SourceLine& line, const std::string& headword, const std::function<void()>& assign)
    {
        table_.insert();
        try {
            assign();
        } catch (...) {
            table_.cancel();
            throw;
        }
        if (isDuplicate()) {
            table_.cancel();
            reportDuplicate(line, headword);
            return;
        }
        table_.post();
        ++added_;
    }

    bool isDuplicate()
    {
        const engine::Field& first = *table_.fields()[0];
        if (keys_)
            return !first.isNull() && keys_->seekKey({first.asString()});
        const std::string key = first.value().value_or(std::string());
        return !seen_.insert(key).second;
    }

    void reportDuplicate(const SourceLine& line, const std::string& headword)
    {
        ++duplicates_;
        err_ << line.where() << ": duplicate '" << headword << "' skipped";
        if (keys_)
            err_ << " (" << duplicateText_ << ")";
        err_ << '\n';
    }

    engine::Table& table_;
    engine::Table* keys_;
    std::string duplicateText_;
    std::ostream& err_;
    std::set<std::string> seen_;   // first-field values, when the table has no unique index
    std::size_t linesRead_ = 0;
    std::size_t added_ = 0;
    std::size_t duplicates_ = 0;
    std::size_t unreadable_ = 0;
};

std::optional<WordTableKind> kindOf(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    if (text == "dictionary")
        return WordTableKind::Dictionary;
    if (text == "word")
        return WordTableKind::Word;
    throw UsageError{"--create takes 'dictionary' or 'word', not '" + text + "'"};
}

// A unique index on the first field alone, and the engine's words for a key it already holds.
struct FirstFieldKey {
    std::string index;   // empty when there is none
    std::string duplicateText;
};

FirstFieldKey uniqueIndexOnFirstField(const engine::TableMetadata& meta)
{
    if (meta.fields.size() == 0)
        return {};
    for (const auto& index : meta.indexes) {
        if (!(index->unique || index->primary) || index->columns.size() != 1 ||
            meta.fields.indexOf(index->columns[0].fieldName) != 0)
            continue;
        FirstFieldKey key{index->name, "Duplicate found."};
        for (const auto& c : meta.constraints) {
            if (c->target.name != index->name)
                continue;
            if (c->type() == engine::ConstraintType::PrimaryKey)
                key.duplicateText = "Primary Key constraint '" + c->name + "' violated. Duplicate found.";
            else if (c->type() == engine::ConstraintType::Unique)
                key.duplicateText = "Constraint unique '" + c->name + "' violated. Duplicate found.";
        }
        return key;
    }
    return {};
}

// Runs the import into an existing or new file; returns the exit code.
int importInto(const ParsedArgs& a, std::ostream& out)
{
    const std::string& file = a.positional[0];
    const std::string& tableName = a.positional[1];
    const std::optional<WordTableKind> create = kindOf(a.option("--create"));
    SourceReader source(a.positional[2]);

    DatabaseAccess access(file, a.option("--password"));
    if (access.createIfMissing(kNewFileMaxConnections))
        out << "Created " << file << '\n';
    if (create)
        access.createWordTable(tableName, *create);
    const FirstFieldKey key = uniqueIndexOnFirstField(access.tableStorage(tableName)->metadata());
    auto table = access.openTable(tableName);
    auto keys = key.index.empty() ? nullptr : access.openTable(tableName, key.index);
    Importer importer(*table, keys.get(), key.duplicateText, std::cerr);
    // One transaction: the file holds all of the import or none of it.
    engine::Database& db = access.database();
    db.startTransaction();
    try {
        importer.run(source);
        db.commit();
    } catch (...) {
        if (db.inTransaction())
            db.rollback();
        throw;
    }
    out << "Imported " << importer.added() << " records into table '" << table->tableName() << "' of " << file
        << " from " << importer.linesRead() << " lines of " << source.files().size() << " file"
        << (source.files().size() == 1 ? "" : "s") << " (duplicates skipped: " << importer.duplicates()
        << ", lines unreadable: " << importer.unreadable() << "); the table holds " << table->recordCount()
        << " records\n";
    const bool failed = importer.unreadable() > 0 || (a.has("--strict") && importer.duplicates() > 0);
    return failed ? 1 : 0;
}

} // namespace

int runImport(Args args, std::ostream& out)
{
    const ParsedArgs a = parseArgs(args, {"--create", "--password"}, {"--strict"});
    a.expectPositional({"FILE", "TABLE", "SOURCE"});
    const std::string& file = a.positional[0];
    const bool existed = std::filesystem::exists(file);
    // A new file is not left behind half made: not when the import breaks off, and not when a
    // strict import finds a problem (the build then runs it again from the start).
    const auto dropNewFile = [&] {
        std::error_code ec;
        if (!existed)
            std::filesystem::remove(file, ec);
    };
    int code = 0;
    try {
        code = importInto(a, out);
    } catch (...) {
        dropNewFile();
        throw;
    }
    if (code != 0 && a.has("--strict"))
        dropNewFile();
    return code;
}

} // namespace vkdb
