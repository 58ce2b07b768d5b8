/*
 * Implements the table object as a cursor over a TableStorage from a Database in the default
 * session. open resolves the database, opens the storage with a CursorState, builds one Field per
 * definition and enters Browse. Moves and searches follow one pattern: checkBrowseMode,
 * beforeScroll, a storage call on cursor_, the bof_/eof_ flags, notifyDataSet, then afterScroll.
 * Editing keeps the prior record in beforeChange_ for cancel and update, and DataLinks in links_
 * hear of state, data and field changes.
 */
#include "engine/access/table.h"

#include <algorithm>
#include <utility>

#include "engine/access/access_error.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "engine/core/engine_error.h"
#include "engine/core/name_compare.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

DataLink::~DataLink()
{
    // The table clears table_ on every link when it is destroyed, so a link that outlives its
    // table skips this call.
    if (table_)
        table_->removeLink(*this);
}

Table::Table(std::string objectName) : objectName_(std::move(objectName)) {}

Table::~Table()
{
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the storage below has released what it could.
    }
    // Clearing each link's back pointer keeps ~DataLink from calling into a destroyed table.
    for (DataLink* l : links_)
        l->table_ = nullptr;
}

void Table::componentError(const std::string& text) const
{
    throw AccessError::component(objectName_, text);
}

void Table::setDatabaseName(const std::string& name)
{
    if (active() && name != databaseName_)
        componentError("Cannot perform this operation on an open dataset");
    databaseName_ = name;
}

void Table::setTableName(const std::string& name)
{
    if (active() && name != tableName_)
        componentError("Cannot perform this operation on an open dataset");
    tableName_ = name;
}

void Table::setIndexName(const std::string& name)
{
    if (!active()) {
        indexName_ = name;
        return;
    }
    checkBrowseMode();
    int index = -1;
    // An empty name gives -1, meaning no active index.
    if (!name.empty()) {
        index = storage_->metadata().indexes.indexOf(name);
        if (index < 0)
            throw EngineError(errc::IndexNotFound, "Cannot find index %s", name);
    }
    // The name and index change only after the lookup succeeds, so a failed lookup leaves both as
    // they were.
    indexName_ = name;
    cursor_.activeIndex = index;
    run(beforeScroll);
    readFirst();
    notifyDataSet();
    run(afterScroll);
}

Database& Table::database()
{
    if (databaseName_.empty())
        componentError("DatabaseName property is blank");
    Database* db = Session::defaultSession().findDatabase(databaseName_);
    if (!db)
        componentError("Database '" + databaseName_ + "' not found");
    return *db;
}

void Table::open()
{
    if (active())
        return;
    Database& db = database();
    // A name made only of spaces and tabs counts as missing.
    const auto first = tableName_.find_first_not_of(" \t");
    if (first == std::string::npos)
        componentError("Missing TableName property");
    if (!db.connected())
        db.open();
    auto storage = db.storage().openTable(tableName_);
    // storage and c stay locals until every step has succeeded, so a failure leaves the table
    // inactive with no half-set members.
    CursorState c;
    c.exclusive = exclusive;
    storage->open(c);
    try {
        if (!indexName_.empty()) {
            c.activeIndex = storage->metadata().indexes.indexOf(indexName_);
            if (c.activeIndex < 0)
                throw EngineError(errc::IndexNotFound, "Cannot find index %s", indexName_);
        }
    } catch (...) {
        // The storage was opened with c, so it is closed before the error leaves; the table's own
        // members are still untouched.
        storage->close(c);
        throw;
    }
    storage_ = std::move(storage);
    cursor_ = std::move(c);
    database_ = &db;
    const auto& defs = storage_->metadata().fields;
    for (std::size_t i = 0; i < defs.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, defs[i], i));
    // The state changes only after fields_ is filled, so links told of Browse can already reach
    // the field objects.
    db.attachTable(*this);
    setState(TableState::Browse);
    readFirst();
    notifyDataSet();
    run(afterScroll);
}

void Table::close()
{
    if (!active())
        return;
    // A pending edit is ended without posting, so unposted changes are lost.
    if (state_ == TableState::Edit)
        storage_->endEdit(cursor_);
    storage_->close(cursor_);
    storage_.reset();
    fields_.clear();
    cursor_ = CursorState{};
    saved_.reset();
    bof_ = eof_ = true;
    modified_ = false;
    setState(TableState::Inactive);
    Database* db = std::exchange(database_, nullptr);
    notifyDataSet();
    if (db)
        db->detachTable(*this);
}

void Table::checkActive() const
{
    if (!active())
        componentError("Cannot perform this operation on a closed dataset");
}

void Table::checkBrowseMode()
{
    checkActive();
    // Example: in Edit with modified_ false, any move cancels, ending the edit and restoring the
    // record as it was.
    if (state_ == TableState::Edit || state_ == TableState::Insert) {
        if (modified_)
            post();
        else
            cancel();
    }
}

void Table::setState(TableState s)
{
    if (s == state_)
        return;
    state_ = s;
    for (DataLink* l : links_)
        l->stateChanged();
}

void Table::notifyDataSet()
{
    // The loop runs over a copy, so a link may add or remove links from dataSetChanged without
    // invalidating it.
    for (DataLink* l : std::vector<DataLink*>(links_))
        l->dataSetChanged();
}

void Table::run(const Hook& h)
{
    if (h)
        h(*this);
}

void Table::readFirst()
{
    // The position before the read is kept for the case where the table cannot be read.
    const CursorState here = cursor_;
    // Setting bof before a Next read starts the read from the beginning of the current order.
    cursor_.bof = true;
    cursor_.eof = false;
    const GetResult r = storage_->getRecord(cursor_, GetMode::Next);
    if (r == GetResult::Found) {
        bof_ = true;
        eof_ = false;
    } else if (r == GetResult::NotFound && here.rowId >= 0) {
        // The table could not be read (another process holds it locked): the record stays.
        cursor_ = here;
    } else {
        // Empty table: no row, both flags set, and a record of one null per field, counted from
        // fields_ or else from the metadata.
        cursor_.rowId = -1;
        cursor_.bof = true;
        cursor_.eof = false;
        cursor_.record.assign(fields_.empty() ? storage_->metadata().fields.size() : fields_.size(), std::nullopt);
        bof_ = eof_ = true;
    }
}

std::int64_t Table::recNo()
{
    if (!active() || state_ == TableState::Insert || cursor_.rowId < 0)
        return -1;
    return storage_->recNo(cursor_);
}

void Table::setRecNo(std::int64_t n)
{
    checkBrowseMode();
    run(beforeScroll);
    storage_->setRecNo(cursor_, n);
    bof_ = eof_ = false;
    notifyDataSet();
    run(afterScroll);
}

std::int64_t Table::recordCount()
{
    return active() ? storage_->recordCount(cursor_) : 0;
}

void Table::first()
{
    checkBrowseMode();
    run(beforeScroll);
    readFirst();
    notifyDataSet();
    run(afterScroll);
}

void Table::last()
{
    checkBrowseMode();
    run(beforeScroll);
    // Setting eof before a Prior read asks for the last record; when none is found, readFirst
    // settles the position or the empty state.
    cursor_.eof = true;
    cursor_.bof = false;
    if (storage_->getRecord(cursor_, GetMode::Prior) == GetResult::Found) {
        eof_ = true;
        bof_ = false;
    } else {
        readFirst();
    }
    notifyDataSet();
    run(afterScroll);
}

void Table::next()
{
    step(GetMode::Next);
}

void Table::prior()
{
    step(GetMode::Prior);
}

void Table::step(GetMode mode)
{
    checkBrowseMode();
    const bool forward = mode == GetMode::Next;
    // Already past the end in that direction: nothing runs, not even beforeScroll.
    if (forward ? eof_ : bof_)
        return;
    run(beforeScroll);
    // The cursor's own flags are kept so that a failed read can put them back.
    const bool wasBof = cursor_.bof, wasEof = cursor_.eof;
    // Without a current row no read is tried and the end flag is set at once.
    if (cursor_.rowId >= 0 && storage_->getRecord(cursor_, mode) == GetResult::Found) {
        (forward ? bof_ : eof_) = false;
        notifyDataSet();
    } else {
        // At the end the current record stays; only the flag records the attempt.
        cursor_.bof = wasBof;
        // Example: on the last record next finds nothing, so the record stays and eof_ becomes
        // true; a second next returns immediately.
        cursor_.eof = wasEof;
        (forward ? eof_ : bof_) = true;
    }
    run(afterScroll);
}

void Table::startNewRecord()
{
    // The current record moves aside rather than being copied: it comes back on cancel. The
    // list of the last before-image serves the new record, so none is allocated.
    RecordValues fresh = std::move(beforeChange_.record);
    fresh.assign(fields_.size(), std::nullopt);
    RecordValues current = std::exchange(cursor_.record, RecordValues{});
    // beforeChange_ takes the cursor's position together with the old record, which cancel copies
    // back whole.
    beforeChange_ = cursor_;
    beforeChange_.record = std::move(current);
    cursor_.record = std::move(fresh);
}

void Table::insert()
{
    checkBrowseMode();
    if (readOnly)
        componentError("Cannot modify a read-only dataset");
    run(beforeInsert);
    run(beforeScroll);
    startNewRecord();
    modified_ = false;
    setState(TableState::Insert);
    notifyDataSet();
    run(afterInsert);
}

void Table::append()
{
    insert();
}

void Table::edit()
{
    checkActive();
    if (state_ == TableState::Edit || state_ == TableState::Insert)
        return;
    if (readOnly)
        componentError("Cannot modify a read-only dataset");
    // With no current row there is nothing to edit, so edit starts an insert instead.
    if (recordCount() == 0 || cursor_.rowId < 0) {
        insert();
        return;
    }
    const int code = storage_->beginEdit(cursor_);
    // On failure the links are told so they re-read, and the state stays Browse.
    if (code != change_result::Done) {
        notifyDataSet();
        throw AccessError::store(code, changeResultText(code));
    }
    // beforeChange_ keeps the record as it was when editing began; update gets it along with the
    // new values, and cancel copies it back.
    beforeChange_ = cursor_;
    modified_ = false;
    setState(TableState::Edit);
    run(afterEdit);
}

void Table::post()
{
    checkActive();
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        return;
    run(beforePost);
    const bool inserting = state_ == TableState::Insert;
    const int code = inserting ? storage_->insert(cursor_) : storage_->update(cursor_, beforeChange_.record);
    // On failure the state stays Edit or Insert with the values kept, so the caller may correct
    // and post again or cancel; a failed check reports cursor_.lastError.
    if (code != change_result::Done)
        throw AccessError::store(code, code == change_result::CheckFailed ? cursor_.lastError : changeResultText(code));
    if (!inserting)
        storage_->endEdit(cursor_);
    modified_ = false;
    bof_ = eof_ = false;
    setState(TableState::Browse);
    notifyDataSet();
    run(afterPost);
}

void Table::cancel()
{
    checkActive();
    if (state_ == TableState::Insert) {
        // Insert: the whole cursor, position and record, returns to what it was before the insert.
        cursor_ = beforeChange_;
    } else if (state_ == TableState::Edit) {
        cursor_.record = beforeChange_.record;
        storage_->endEdit(cursor_);
    } else {
        return;
    }
    modified_ = false;
    setState(TableState::Browse);
    notifyDataSet();
    run(afterCancel);
}

void Table::deleteRecord()
{
    checkActive();
    if (state_ == TableState::Insert) {
        cancel();
        return;
    }
    checkBrowseMode();
    if (readOnly)
        componentError("Cannot modify a read-only dataset");
    if (recordCount() == 0 || cursor_.rowId < 0)
        componentError("Cannot perform this operation on an empty dataset");
    run(beforeScroll);
    const int code = storage_->remove(cursor_);
    if (code != change_result::Done)
        throw AccessError::store(code, changeResultText(code));
    // A negative rowId after removal means no row became current, so readFirst finds the first
    // record or settles on empty.
    if (cursor_.rowId < 0)
        readFirst();
    else
        bof_ = eof_ = false;
    notifyDataSet();
    run(afterScroll);
}

void Table::insertValues(const std::vector<std::string>& values)
{
    checkBrowseMode();
    if (readOnly)
        componentError("Cannot modify a read-only dataset");
    run(beforeInsert);
    run(beforeScroll);
    startNewRecord();
    setState(TableState::Insert);
    run(afterInsert);
    // Values beyond the field count are ignored, and fields without a value stay null.
    for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i)
        cursor_.record[i] = storedValueFromText(fields_[i]->definition(), values[i]);
    run(beforePost);
    const int code = storage_->insert(cursor_);
    // A refused record is dropped: the cursor returns to the record that was current before the
    // insert.
    if (code != change_result::Done)
        cursor_ = beforeChange_;
    modified_ = false;
    setState(TableState::Browse);
    if (code == change_result::Done)
        bof_ = eof_ = false;
    notifyDataSet();
    // CheckFailed is swallowed, so afterPost still runs; any other failure throws only after the
    // state is back to Browse.
    if (code != change_result::Done && code != change_result::CheckFailed)
        throw AccessError::plain("Error adding record", code);
    run(afterPost);
}

RecordValues Table::keyFromTexts(const std::vector<std::string>& values, int& count) const
{
    const auto& meta = storage_->metadata();
    const IndexDef& index = meta.indexes[static_cast<std::size_t>(cursor_.activeIndex)];
    RecordValues key;
    // count is how many leading key columns the search uses; for example, two texts for a
    // three-column index give count 2.
    count = static_cast<int>(std::min(values.size(), index.columns.size()));
    for (int i = 0; i < count; ++i) {
        const FieldDef* f = meta.fields.find(index.columns[static_cast<std::size_t>(i)].fieldName);
        key.push_back(f ? storedValueFromText(*f, values[static_cast<std::size_t>(i)]) : FieldValue{});
    }
    return key;
}

bool Table::seekKey(const std::vector<std::string>& values)
{
    checkBrowseMode();
    if (cursor_.activeIndex < 0)
        componentError("No index currently active");
    int count = 0;
    const RecordValues key = keyFromTexts(values, count);
    return moveToFound([&] { return storage_->keySearch(cursor_, key, count, SearchCondition::Equal); });
}

void Table::seekNearest(const std::vector<std::string>& values)
{
    checkBrowseMode();
    if (cursor_.activeIndex < 0)
        componentError("No index currently active");
    int count = 0;
    const RecordValues key = keyFromTexts(values, count);
    run(beforeScroll);
    // With nothing greater or equal the last record becomes current, else readFirst handles an
    // empty table.
    if (storage_->keySearch(cursor_, key, count, SearchCondition::GreaterOrEqual)) {
        bof_ = eof_ = false;
    } else {
        cursor_.eof = true;
        cursor_.bof = false;
        if (storage_->getRecord(cursor_, GetMode::Prior) == GetResult::Found)
            bof_ = eof_ = false;
        else
            readFirst();
    }
    notifyDataSet();
    run(afterScroll);
}

bool Table::locate(const std::vector<std::string>& fields, const std::vector<std::string>& values)
{
    checkBrowseMode();
    if (fields.size() != values.size())
        throw EngineError(errc::DifferentListLengths, "Error - different list lengths. L1 = %d, L2 = %d",
                          fields.size(), values.size());
    std::vector<int> positions;
    RecordValues wanted;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fieldNamed(fields[i]);
        positions.push_back(static_cast<int>(f.index()));
        wanted.push_back(storedValueFromText(f.definition(), values[i]));
    }
    return moveToFound([&] { return storage_->locate(cursor_, positions, wanted); });
}

bool Table::moveToFound(const std::function<bool()>& search)
{
    // beforeScroll runs even when nothing is found, but the notification and afterScroll run only
    // on success.
    run(beforeScroll);
    const CursorState here = cursor_;
    if (!search()) {
        // The search may move the cursor even while failing, so the whole cursor state is
        // restored.
        cursor_ = here;
        return false;
    }
    bof_ = eof_ = false;
    notifyDataSet();
    run(afterScroll);
    return true;
}

void Table::savePosition()
{
    checkActive();
    saved_ = cursor_;
}

void Table::restorePosition()
{
    // Only the saved row id is used; without an earlier savePosition nothing happens.
    if (saved_)
        gotoBookmark(saved_->rowId);
}

void Table::gotoBookmark(std::int64_t bookmark)
{
    checkBrowseMode();
    run(beforeScroll);
    // A copy is read, so an unknown or deleted bookmark leaves the cursor as it was; the hooks and
    // the notification run either way.
    CursorState c = cursor_;
    c.rowId = bookmark;
    if (bookmark >= 0 && storage_->getRecord(c, GetMode::Current) == GetResult::Found) {
        c.bof = c.eof = false;
        cursor_ = std::move(c);
        bof_ = eof_ = false;
    }
    notifyDataSet();
    run(afterScroll);
}

void Table::refresh()
{
    checkBrowseMode();
    if (cursor_.rowId >= 0 && storage_->getRecord(cursor_, GetMode::Current) != GetResult::Found) {
        // The record went away: the next one in order takes its place, else the first.
        if (storage_->getRecord(cursor_, GetMode::Next) != GetResult::Found)
            readFirst();
    }
    notifyDataSet();
}

Field* Table::findField(const std::string& name)
{
    for (auto& f : fields_)
        if (namesEqual(f->fieldName(), name))
            return f.get();
    return nullptr;
}

Field& Table::fieldNamed(const std::string& name)
{
    if (Field* f = findField(name))
        return *f;
    componentError("Field '" + name + "' not found");
}

void Table::createTable()
{
    if (active())
        componentError("Cannot perform this operation on an open dataset");
    if (tableName_.find_first_not_of(" \t") == std::string::npos)
        componentError("Missing TableName property");
    Database& db = database();
    if (!db.connected())
        db.open();
    db.storage().createTable(tableName_, fieldDefs, indexDefs);
}

void Table::addLink(DataLink& link)
{
    // A link belongs to one table at a time: adding it here takes it off its previous table.
    if (link.table_ && link.table_ != this)
        link.table_->removeLink(link);
    link.table_ = this;
    if (std::find(links_.begin(), links_.end(), &link) == links_.end())
        links_.push_back(&link);
}

void Table::removeLink(DataLink& link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), &link), links_.end());
    // The back pointer is cleared only if it points here, so a link attached to another table
    // stays attached there.
    if (link.table_ == this)
        link.table_ = nullptr;
}

void Table::setFieldValue(const Field& f, FieldValue value)
{
    if (state_ != TableState::Edit && state_ != TableState::Insert)
        componentError("Dataset not in edit or insert mode");
    cursor_.record.at(f.index()) = std::move(value);
    modified_ = true;
    // Links are told which field changed; notifyDataSet is not called.
    for (DataLink* l : links_)
        l->recordChanged(&f);
}

} // namespace engine
