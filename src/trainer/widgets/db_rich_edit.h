#pragma once

#include <QString>
#include <QTextEdit>

class DataSource;

namespace engine {
class Field;
}

// A rich-text view of one field of the current record, bound to a table through a DataSource.
// A BLOB field (the formatted memo of a translation) is shown as its rich text, any other field
// as plain text; the view follows every move and change of the table.
//
// While the view is not read-only, a change the user makes puts a browsing table into edit
// state first; when the table stays in browse (its after-edit handler refused), the field's
// value is shown again and the change is gone. A change on an editing table is written to the
// field at once: rich text (RtfWriter) for a BLOB field, plain text otherwise.
class DBRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit DBRichEdit(QWidget* parent = nullptr);

    DataSource* dataSource() const { return source_; }
    void setDataSource(DataSource* source);

    // The name of the shown field, matched without regard to case.
    const QString& dataField() const { return dataField_; }
    void setDataField(const QString& name);

    // The shown field, or null while the table is closed or has no such field.
    engine::Field* field() const;

    // Shows the field's value of the current record again.
    void loadFromField();

private:
    void onContentsChanged();
    void onRecordChanged(const engine::Field* changed);
    void writeToField(engine::Field& f);

    DataSource* source_ = nullptr;
    QString dataField_;
    bool loading_ = false;   // the view is being filled from the field
    bool writing_ = false;   // the view is changing the table itself
};
