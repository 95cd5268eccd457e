#include "lists/CatalogDlg.h"

#include <QListWidget>
#include <QPushButton>

#include "lists/CatalogNames.h"

CCatalogDlg::CCatalogDlg(QWidget* parent) : QDialog(parent), dlu(DialogFont()) {
    setWindowTitle(QStringLiteral("Currently Defined Lists"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFont(DialogFont());
    setFixedSize(dlu.X(188), dlu.Y(98));

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("names"));
    list->setGeometry(dlu.Rect(10, 5, 112, 84));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A long name scrolls sideways rather than being cut short.
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(dlu.Rect(132, 6, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CCatalogDlg::SetNames(const std::vector<std::string>& names) {
    list->clear();
    // The names come from the instrument as bytes; Latin-1 shows every one
    // of them as some character.
    for (const std::string& name : SortCatalogNames(names))
        list->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}
