// The catalog chooser as the operator meets it: shown through the Qt side of
// the operator seam, answered by the modal helper.
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/QtOperator.h"
#include "lists/CatalogDlg.h"
#include "support/ModalHelper.h"

namespace {

struct Seen {
    bool shown = false;
    QString title;
    QStringList items;
    QStringList cutShort; // items narrower on screen than their text
};

// Shows the chooser over `names` and closes it with OK, or with its close
// box when `closeBox` is set; returns what it showed.
Seen ShowAndAnswer(const std::vector<std::string>& names, bool closeBox = false) {
    Seen seen;
    AnswerNextModal([&seen, closeBox](QWidget* modal) {
        seen.shown = true;
        seen.title = modal->windowTitle();
        if (auto* list = modal->findChild<QListWidget*>()) {
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                seen.items.append(item->text());
                if (list->visualItemRect(item).width() <
                    list->fontMetrics().horizontalAdvance(item->text()))
                    seen.cutShort.append(item->text());
            }
        }
        if (closeBox) {
            modal->close();
            return;
        }
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("OK"))
                b->click();
    });
    CQtOperator op;
    op.ShowCatalog(names); // returns once the chooser is closed
    return seen;
}

QStringList ToQt(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& n : names)
        list.append(QString::fromStdString(n));
    return list;
}

TEST(CatalogDlg, ShowsTheNamesSortedUnderItsTitleUntilOk) {
    struct Case {
        std::vector<std::string> names, shown;
        bool closeBox;
    };
    const Case cases[] = {
        {{"SEQB", "SEQA", "SEQC"}, {"SEQA", "SEQB", "SEQC"}, false},
        {{"ONLY"}, {"ONLY"}, false},
        {{"ZIG", "ZAG"}, {"ZAG", "ZIG"}, true},
    };
    for (const Case& c : cases) {
        const Seen seen = ShowAndAnswer(c.names, c.closeBox);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QStringLiteral("Currently Defined Lists"));
        EXPECT_EQ(seen.items, ToQt(c.shown));
    }
}

TEST(CatalogDlg, ShowsEveryNameWholeHoweverManyAndHoweverLong) {
    // More names than 50 and names longer than 11 characters, given in
    // reverse order.
    std::vector<std::string> names;
    for (int i = 119; i >= 0; --i) {
        char name[64];
        std::snprintf(name, sizeof name, i % 3 == 0 ? "WAVEFORM_SEGMENT_%03d_LONG" : "S%03d", i);
        names.push_back(name);
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());

    const Seen seen = ShowAndAnswer(names);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.items, ToQt(sorted));
    EXPECT_TRUE(seen.cutShort.isEmpty()) << seen.cutShort.join(QLatin1Char(' ')).toStdString();
}

TEST(CatalogDlg, SetNamesReplacesWhatItShows) {
    CCatalogDlg dialog;
    dialog.SetNames({"B", "A"});
    dialog.SetNames({"C"});
    ASSERT_EQ(dialog.List()->count(), 1);
    EXPECT_EQ(dialog.List()->item(0)->text(), QStringLiteral("C"));
}

} // namespace
