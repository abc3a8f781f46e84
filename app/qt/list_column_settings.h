#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <QObject>
#include <QTimer>

class QSettings;
class QTableView;

namespace corvane::app::qt {

// Remembers how the user left the columns of some list views (widths, order, the sort
// column and direction) in the view's own settings file, group [columns], and gives the
// views back that state when the window is built again. Written a moment after a column
// changes (a drag resizes a column many times over) and when the window closes, so a
// program ended by its close button or a crash loses little.
class ListColumnSettings final : public QObject {
    Q_OBJECT

public:
    // `file`: <run folder>/data/view.ini.
    explicit ListColumnSettings(const std::filesystem::path& file, QObject* parent = nullptr);
    ~ListColumnSettings() override;
    ListColumnSettings(const ListColumnSettings&) = delete;
    ListColumnSettings& operator=(const ListColumnSettings&) = delete;

    // Restores `view`'s columns from the keys under `key` (plain ASCII: the file stays
    // readable), then keeps them up to date. A stored state that does not fit the view's
    // columns (another version's list) is left alone.
    void Follow(QTableView& view, std::string_view key);

    // Writes every followed view's state and the file now, if the user changed any.
    void Save();

private:
    struct Followed {
        QTableView* view;
        QString key;
    };

    static constexpr int kSaveDelayMs = 500;

    void Restore(const Followed& followed);
    void Store(const Followed& followed);

    std::unique_ptr<QSettings> settings_;
    std::vector<Followed> followed_;
    QTimer saveSoon_;
    bool changed_ = false;
};

}  // namespace corvane::app::qt
