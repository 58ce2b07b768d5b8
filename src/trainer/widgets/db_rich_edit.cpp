/*
 * Keeps a rich-text editor and one field of the current record in step: loadFromField copies the
 * field into the document, and writeToField copies the document back. Blob fields hold RTF and go
 * through RtfReader and RtfWriter; any other field is plain text. The loading_ and writing_ flags
 * break the loop between the two directions, since a load changes the document and a write changes
 * the record, and each change signals the other side.
 */
#include "trainer/widgets/db_rich_edit.h"

#include "engine/access/field.h"
#include "engine/access/table.h"
#include "trainer/message_box.h"
#include "trainer/rtf_reader.h"
#include "trainer/rtf_writer.h"
#include "trainer/widgets/data_source.h"

DBRichEdit::DBRichEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    connect(document(), &QTextDocument::contentsChanged, this, &DBRichEdit::onContentsChanged);
}

void DBRichEdit::setDataSource(DataSource* source)
{
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::dataSetChanged, this, &DBRichEdit::loadFromField);
        connect(source_, &DataSource::recordChanged, this, &DBRichEdit::onRecordChanged);
    }
    loadFromField();
}

void DBRichEdit::setDataField(const QString& name)
{
    dataField_ = name;
    loadFromField();
}

engine::Field* DBRichEdit::field() const
{
    if (!source_ || !source_->active() || dataField_.isEmpty())
        return nullptr;
    return source_->table()->findField(dataField_.toStdString());
}

void DBRichEdit::loadFromField()
{
    // A reload triggered by this editor's own write is skipped, so the document is not replaced
    // under the user's typing.
    if (writing_)
        return;
    loading_ = true;
    engine::Field* f = field();
    if (!f) {
        clear();
    } else if (f->definition().isBlob()) {
        const std::string bytes = f->asString();
        RtfReader::read(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), *document());
    } else {
        setPlainText(QString::fromStdString(f->asString()));
    }
    // A fresh load counts as unmodified.
    document()->setModified(false);
    loading_ = false;
}

void DBRichEdit::onRecordChanged(const engine::Field* changed)
{
    // Null means the whole record changed; a change to another field is ignored.
    if (!changed || changed == field())
        loadFromField();
}

void DBRichEdit::onContentsChanged()
{
    if (loading_ || writing_ || isReadOnly())
        return;
    engine::Field* f = field();
    if (!f)
        return;
    runGuarded([&] {
        engine::Table& table = *source_->table();
        if (!source_->editing()) {
            // writing_ holds while edit() runs, so notifications from the state change do not
            // reload the document and lose the typed text.
            writing_ = true;
            try {
                table.edit();
            } catch (...) {
                writing_ = false;
                // Putting the field's value back discards the typed change before the error goes
                // on to runGuarded.
                loadFromField();
                throw;
            }
            writing_ = false;
            if (!source_->editing()) {
                // The table stayed in browse, so the typed text is thrown away.
                loadFromField();
                return;
            }
            // The field is looked up again after the table changed state, instead of reusing the
            // earlier pointer.
            f = field();
            if (!f)
                return;
        }
        writeToField(*f);
    }, this);
}

void DBRichEdit::writeToField(engine::Field& f)
{
    writing_ = true;
    try {
        if (f.definition().isBlob())
            f.setAsString(RtfWriter::write(*document()).toStdString());
        else
            f.setAsString(toPlainText().toStdString());
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
}
