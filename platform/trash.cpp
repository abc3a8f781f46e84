/*
 * Moves a file to the trash through GIO, with unique_ptr owners releasing the GLib objects on both
 * returns.
 */
#include "platform/trash.h"

#include <memory>

#include <gio/gio.h>

namespace corvane::platform {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

std::string MoveToTrash(const std::filesystem::path& file) {
    std::unique_ptr<GFile, GObjectUnref> handle(g_file_new_for_path(file.c_str()));
    GError* rawError = nullptr;
    const bool trashed = g_file_trash(handle.get(), nullptr, &rawError) != FALSE;
    // Owned only after the call, which fills the raw pointer; when it stays null, g_error_free is
    // not called.
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (trashed) {
        return {};
    }
    return error && error->message && *error->message ? error->message
                                                      : "无法移到回收站：" + file.string();
}

}  // namespace corvane::platform
