/*
 * A dialog for viewing and editing the user lexicon through the recognition context. The list is
 * rebuilt from the lexicon after every change, each item carrying its word and pronunciation as
 * data, and selecting an item copies both into the fields. Add and remove change the lexicon first
 * and then call apply, which pushes it to the recognizer; each button handler clears the error
 * label before it runs.
 */
#include "platform/recognition/dialogs/add_remove_word_dialog.h"

#include "platform/platform_error.h"
#include "platform/recognition/sp_shared_reco_context.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

AddRemoveWordDialog::AddRemoveWordDialog(SpSharedRecoContext& context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      word_(new QLineEdit(this)),
      phones_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      error_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    word_->setObjectName("word");
    phones_->setObjectName("pronunciation");
    phones_->setPlaceholderText("e.g. HH AH L OW");
    form->addRow("Word:", word_);
    form->addRow("Pronunciation:", phones_);
    layout->addLayout(form);

    auto* row = new QHBoxLayout;
    auto* suggestButton = new QPushButton("Suggest", this);
    auto* addButton = new QPushButton("Add", this);
    auto* removeButton = new QPushButton("Remove", this);
    suggestButton->setObjectName("suggest");
    addButton->setObjectName("add");
    removeButton->setObjectName("remove");
    row->addWidget(suggestButton);
    row->addWidget(addButton);
    row->addWidget(removeButton);
    layout->addLayout(row);

    list_->setObjectName("words");
    layout->addWidget(list_);
    error_->setObjectName("error");
    error_->setStyleSheet("color: #b00000");
    error_->setWordWrap(true);
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(suggestButton, &QPushButton::clicked, this, &AddRemoveWordDialog::suggest);
    connect(addButton, &QPushButton::clicked, this, &AddRemoveWordDialog::addWord);
    connect(removeButton, &QPushButton::clicked, this, &AddRemoveWordDialog::removeWord);
    // Row -1 comes when the list is cleared or has no selection, as when refill runs; there is no
    // item to read then.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0)
            return;
        // The data is the list {word, pronunciation} set by refill; value() gives an empty string
        // for a missing entry.
        const QStringList parts = list_->item(row)->data(Qt::UserRole).toStringList();
        word_->setText(parts.value(0));
        phones_->setText(parts.value(1));
    });
    refill();
}

void AddRemoveWordDialog::refill()
{
    list_->clear();
    for (const auto& [word, phones] : context_.lexicon().entries()) {
        const QString w = QString::fromStdString(word);
        const QString p = QString::fromStdString(phones);
        auto* item = new QListWidgetItem(w + "  —  " + p, list_);
        item->setData(Qt::UserRole, QStringList{w, p});
    }
}

void AddRemoveWordDialog::suggest()
{
    error_->clear();
    const QString phones = context_.pronunciation(word_->text());
    if (phones.isEmpty())
        error_->setText("No pronunciation could be found for this word.");
    // The field is set even when nothing was found, so an old pronunciation is cleared.
    phones_->setText(phones);
}

void AddRemoveWordDialog::addWord()
{
    error_->clear();
    try {
        context_.lexicon().add(word_->text(), phones_->text());
    } catch (const PlatformError& e) {
        error_->setText(QString::fromStdString(e.what()));
        return;
    }
    apply();
}

void AddRemoveWordDialog::removeWord()
{
    error_->clear();
    // remove returns false when the word is not there; nothing is applied then.
    if (!context_.lexicon().remove(word_->text())) {
        error_->setText("The word is not in the lexicon.");
        return;
    }
    apply();
}

void AddRemoveWordDialog::apply()
{
    try {
        context_.applyLexicon();
    } catch (const PlatformError& e) {
        error_->setText(QString::fromStdString(e.what()));
    }
    // The list is rebuilt even when applying fails, so it shows the lexicon's entries as they now
    // stand.
    refill();
}

} // namespace platform
