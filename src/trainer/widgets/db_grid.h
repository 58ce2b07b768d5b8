#pragma once

#include <QStringList>
#include <QTableView>

class DataSource;
class TableGridModel;

// A grid of a table's records bound through a DataSource: one column per named field, one row
// per record, an indicator column, row and column lines. The selected row follows the table's
// current record, and choosing a row makes its record current.
//
// While the grid is not read-only, editing a cell of the current row puts a browsing table into
// edit state first (when the table stays in browse the edit does not start) and writes the
// cell's text into the field; Escape cancels the change. Ctrl+Delete deletes the current record
// after the question "Да изтрия ли записа?" (unless confirmDelete is off).
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    DataSource* dataSource() const { return source_; }
    void setDataSource(DataSource* source);

    // Field names of the columns.
    void setColumns(const QStringList& fieldNames);

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    bool confirmDelete = true;

    TableGridModel* gridModel() const { return model_; }

signals:
    // A key with text (a letter, a digit, Enter, Backspace, Escape ...) was pressed in the
    // grid; emitted before the grid handles it.
    void keyPressed(const QString& text);
    // The mouse entered the grid.
    void mouseEntered();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void followTable(int row);

    DataSource* source_ = nullptr;
    TableGridModel* model_ = nullptr;
    QStringList columns_;
    bool readOnly_ = true;
    bool following_ = false;   // the selection is being moved to the table's record
};
