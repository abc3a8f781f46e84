/*
 * Saves and restores the column widths, order and sorting of table views through an ini file.
 * Follow restores a view first and connects to its header afterwards, so the restoring itself does
 * not count as a change. A later change sets `changed_` and restarts a one-shot timer; when it
 * fires, or when this object is destroyed, Save writes all views still followed. A destroyed view
 * drops out of the list, so Save does not touch it.
 */
#include "app/qt/list_column_settings.h"

#include <algorithm>

#include <QHeaderView>
#include <QSettings>
#include <QTableView>

#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {

constexpr auto kGroup = "columns";

// Gives keys such as "videos/widths"; the group around them is set by beginGroup in Restore and
// Store.
QString Key(const QString& list, const char* what) {
    return list + QLatin1Char('/') + QLatin1String(what);
}

// Whole numbers from "120, 80, 64"; empty when any of them is not one.
std::vector<int> ToInts(const QStringList& texts) {
    std::vector<int> numbers;
    for (const QString& text : texts) {
        bool isNumber = false;
        const int number = text.trimmed().toInt(&isNumber);
        if (!isNumber) {
            // One bad entry discards the whole list, and the empty result then fails the size
            // check in Restore. Keeping the good entries would shift them onto the wrong columns.
            return {};
        }
        numbers.push_back(number);
    }
    return numbers;
}

}  // namespace

ListColumnSettings::ListColumnSettings(const std::filesystem::path& file, QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(PathToQString(file), QSettings::IniFormat)) {
    // Each start() begins the delay anew, so a drag that reports fifty widths leads to one write,
    // half a second after the last of them.
    saveSoon_.setSingleShot(true);
    saveSoon_.setInterval(kSaveDelayMs);
    connect(&saveSoon_, &QTimer::timeout, this, &ListColumnSettings::Save);
}

ListColumnSettings::~ListColumnSettings() {
    // A change still waiting for the timer is written here, as the timer goes away with this
    // object.
    Save();
}

void ListColumnSettings::Follow(QTableView& view, std::string_view key) {
    followed_.push_back({&view, ToQString(key)});
    Restore(followed_.back());
    QHeaderView* header = view.horizontalHeader();
    auto saveSoon = [this] {
        changed_ = true;
        saveSoon_.start();
    };
    // A stretching column follows the window's size, which is no choice of the user's.
    connect(header, &QHeaderView::sectionResized, this, [header, saveSoon](int column) {
        if (header->sectionResizeMode(column) != QHeaderView::Stretch) {
            saveSoon();
        }
    });
    connect(header, &QHeaderView::sectionMoved, this, saveSoon);
    connect(header, &QHeaderView::sortIndicatorChanged, this, saveSoon);
    // The view goes before these settings when the window is torn down.
    connect(&view, &QObject::destroyed, this, [this, viewObject = &view] {
        // By the time destroyed is emitted the table view part of the object is already gone, so
        // the pointer is only compared, not used.
        std::erase_if(followed_, [viewObject](const Followed& f) { return f.view == viewObject; });
    });
}

void ListColumnSettings::Save() {
    // When Save is called directly, a timer still running would only fire for a change already
    // written.
    saveSoon_.stop();
    // Untouched columns stay unwritten, so a later version's first widths reach them.
    if (!changed_) {
        return;
    }
    changed_ = false;
    for (const Followed& followed : followed_) {
        Store(followed);
    }
    // Writes the file now; QSettings would otherwise do it at a later time of its own choosing.
    settings_->sync();
}

void ListColumnSettings::Restore(const Followed& followed) {
    QHeaderView* header = followed.view->horizontalHeader();
    const int count = header->count();
    settings_->beginGroup(QLatin1String(kGroup));
    const std::vector<int> widths =
        ToInts(settings_->value(Key(followed.key, "widths")).toStringList());
    const std::vector<int> order =
        ToInts(settings_->value(Key(followed.key, "order")).toStringList());
    bool sortIsNumber = false;
    const int sortColumn = settings_->value(Key(followed.key, "sortColumn")).toInt(&sortIsNumber);
    const QString sortOrder = settings_->value(Key(followed.key, "sortOrder")).toString();
    settings_->endGroup();

    // Widths are stored by logical column, so they fit only a list with the same number of
    // columns.
    if (static_cast<int>(widths.size()) == count) {
        for (int column = 0; column < count; ++column) {
            // A stretching column takes what the others leave; a width of 0 would hide one.
            if (widths[column] > 0 &&
                header->sectionResizeMode(column) == QHeaderView::Interactive) {
                header->resizeSection(column, widths[column]);
            }
        }
    }
    // The order is usable only if it names each column exactly once, so its sorted copy must read
    // 0, 1, 2 and so on: 2, 0, 1 passes, while 0, 0, 2 fails at the second place. The size is
    // tested first, which keeps `sorted[i]` in range.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    bool permutation = static_cast<int>(order.size()) == count;
    for (int i = 0; permutation && i < count; ++i) {
        permutation = sorted[i] == i;
    }
    if (permutation) {
        // Fills the places from left to right. A move only shifts columns at or after `visual`, so
        // places already filled stay right. For the order 2, 0, 1, moving column 2 to the front
        // already puts 0 and 1 in place.
        for (int visual = 0; visual < count; ++visual) {
            header->moveSection(header->visualIndex(order[visual]), visual);
        }
    }
    // A sort column of -1 is Qt's value for no sorting and is restored like any other. A missing
    // key is not a number and leaves the view's sorting alone.
    if (sortIsNumber && sortColumn >= -1 && sortColumn < count) {
        followed.view->sortByColumn(sortColumn, sortOrder == QLatin1String("descending")
                                                    ? Qt::DescendingOrder
                                                    : Qt::AscendingOrder);
    }
}

void ListColumnSettings::Store(const Followed& followed) {
    const QHeaderView* header = followed.view->horizontalHeader();
    QStringList widths;
    QStringList order;
    for (int i = 0; i < header->count(); ++i) {
        // sectionSize takes a logical column and logicalIndex a visual place, so `i` means
        // something different in each list. Restore reads them back the same way.
        widths.append(QString::number(header->sectionSize(i)));
        order.append(QString::number(header->logicalIndex(i)));
    }
    settings_->beginGroup(QLatin1String(kGroup));
    settings_->setValue(Key(followed.key, "widths"), widths);
    settings_->setValue(Key(followed.key, "order"), order);
    settings_->setValue(Key(followed.key, "sortColumn"), header->sortIndicatorSection());
    settings_->setValue(Key(followed.key, "sortOrder"),
                        header->sortIndicatorOrder() == Qt::DescendingOrder
                            ? QStringLiteral("descending")
                            : QStringLiteral("ascending"));
    settings_->endGroup();
}

}  // namespace corvane::app::qt
