// The preview's way to an employee: a search field (Ctrl+F) that takes an
// employee code or a part of a name and goes to that settlement's first
// page, and the pages' outline as a side list that can be hidden (it starts
// hidden on screens narrower than kListScreenWidth). Both read the outline
// the PDFs carry (platform/pages/outline.h). Part of the preview window
// (gtk_preview.cc), which packs its widgets and passes it its keys.
#ifndef DESKTOP_GTK_PREVIEW_FIND_H_
#define DESKTOP_GTK_PREVIEW_FIND_H_

#include <gtkmm.h>

#include <functional>
#include <string>

#include "platform/pages/outline.h"

namespace platform::desktop {

inline constexpr int kListScreenWidth = 1200;
inline constexpr int kListWidth = 250;  // pixels

class PreviewFind {
 public:
  // `go` shows a page (from 0).
  PreviewFind(Outline outline, std::function<void(size_t)> go);

  // The search row (above the page) and the side list (beside it).
  Gtk::Widget& bar() { return bar_; }
  Gtk::Widget& list() { return list_scroller_; }
  // Whether the list starts shown: on a screen at least kListScreenWidth wide.
  static bool list_starts_shown();
  // After the window's show_all(): the list as the screen's width wants it.
  void shown();
  // Ctrl+F puts the cursor in the search field, F9 shows or hides the list;
  // true when the key was one of them.
  bool on_key(GdkEventKey* event);
  bool has_focus() const { return entry_.has_focus(); }
  // The page shown changed: the list marks its settlement.
  void page_shown(size_t index);

 private:
  void search();
  void set_list_visible(bool visible);

  Outline outline_;
  std::function<void(size_t)> go_;
  int found_ = -1;
  bool marking_ = false;  // the list's selection is being set, not chosen

  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label label_;
  Gtk::SearchEntry entry_;
  Gtk::Label result_;
  Gtk::ToggleButton list_button_;

  struct Columns : Gtk::TreeModel::ColumnRecord {
    Columns() {
      add(title);
      add(index);
    }
    Gtk::TreeModelColumn<Glib::ustring> title;
    Gtk::TreeModelColumn<int> index;
  } columns_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Gtk::TreeView view_;
  Gtk::ScrolledWindow list_scroller_;
};

}  // namespace platform::desktop

#endif  // DESKTOP_GTK_PREVIEW_FIND_H_
