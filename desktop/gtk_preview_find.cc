/*
 * Moves a preview to an entry of its outline, found by typing in a search field or picked in a
 * side list. Both ways end in go_, which takes a page index from 0 while the outline counts pages
 * from 1. In return page_shown() is told of the page on view and selects its entry in the list.
 * shown() has to come after the window's show_all(), which would otherwise leave the list visible.
 */
#include "desktop/gtk_preview_find.h"

#include <utility>

#include "platform/own_texts.h"

namespace platform::desktop {

PreviewFind::PreviewFind(Outline outline, std::function<void(size_t)> go)
    : outline_(std::move(outline)), go_(std::move(go)) {
  label_.set_text(tr("Find employee:"));
  entry_.set_placeholder_text(tr("Code or part of a name"));
  entry_.set_width_chars(24);
  list_button_.set_label(tr("Settlements"));
  list_button_.set_tooltip_text(tr("Show or hide the list of settlements (F9)"));
  bar_.set_border_width(4);
  bar_.pack_start(label_, Gtk::PACK_SHRINK);
  bar_.pack_start(entry_, Gtk::PACK_SHRINK);
  bar_.pack_start(result_, Gtk::PACK_SHRINK);
  bar_.pack_end(list_button_, Gtk::PACK_SHRINK);
  entry_.signal_activate().connect([this] { search(); });
  // A changed text is a new search, so the last hit and its message no longer apply.
  entry_.signal_changed().connect([this] {
    found_ = -1;
    result_.set_text("");
  });
  list_button_.signal_toggled().connect([this] { set_list_visible(list_button_.get_active()); });

  store_ = Gtk::ListStore::create(columns_);
  for (size_t i = 0; i < outline_.size(); ++i) {
    Gtk::TreeModel::Row row = *store_->append();
    row[columns_.title] = outline_[i].title;
    row[columns_.index] = static_cast<int>(i);
  }
  view_.set_model(store_);
  view_.append_column(tr("Settlement"), columns_.title);
  view_.set_headers_visible(false);
  // Otherwise typing in the list would open the tree view's own search box.
  view_.set_enable_search(false);
  view_.get_selection()->signal_changed().connect([this] {
    if (marking_) return;
    if (Gtk::TreeModel::iterator it = view_.get_selection()->get_selected()) {
      const int i = (*it)[columns_.index];
      go_(static_cast<size_t>(outline_[i].page - 1));
    }
  });
  list_scroller_.add(view_);
  list_scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  list_scroller_.set_size_request(kListWidth, -1);
  if (outline_.empty()) {
    entry_.set_sensitive(false);
    list_button_.set_sensitive(false);
  }
}

bool PreviewFind::list_starts_shown() {
  Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default();
  return screen && screen->get_width() >= kListScreenWidth;
}

void PreviewFind::shown() {
  list_button_.set_active(list_starts_shown() && !outline_.empty());
  // The toggled signal comes only when the button changes. If it was off and stays off, this call
  // is what hides the list.
  set_list_visible(list_button_.get_active());
}

void PreviewFind::set_list_visible(bool visible) {
  if (visible) {
    list_scroller_.show();
  } else {
    list_scroller_.hide();
  }
}

// True means the key is used up, even when an empty outline leaves nothing to do.
bool PreviewFind::on_key(GdkEventKey* event) {
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  if (control && (event->keyval == GDK_KEY_f || event->keyval == GDK_KEY_F)) {
    if (outline_.empty()) return true;
    entry_.grab_focus();
    entry_.select_region(0, -1);
    return true;
  }
  if (event->keyval == GDK_KEY_F9) {
    if (!outline_.empty()) list_button_.set_active(!list_button_.get_active());
    return true;
  }
  return false;
}

void PreviewFind::search() {
  const int i = find_in_outline(outline_, entry_.get_text().raw(), found_);
  if (i < 0) {
    result_.set_text(tr("Not found"));
    return;
  }
  found_ = i;
  result_.set_text("");
  go_(static_cast<size_t>(outline_[i].page - 1));
}

void PreviewFind::page_shown(size_t index) {
  // The settlement of the page: the last one that begins on it or before.
  int entry = -1;
  // Needs the outline in page order, as it stops at the first later entry. With entries on pages
  // 1, 3, 3 and 6, index 3 (page 4) gives the third.
  for (size_t i = 0; i < outline_.size(); ++i) {
    if (static_cast<size_t>(outline_[i].page - 1) > index) break;
    entry = static_cast<int>(i);
  }
  // Selecting a row fires the list's handler at once. Unmarked, it would call go_ and pull the
  // view from page 4 back to page 3, where the entry begins.
  marking_ = true;
  if (entry < 0) {
    view_.get_selection()->unselect_all();
  } else {
    Gtk::TreeModel::Path path;
    path.push_back(entry);
    view_.get_selection()->select(path);
    // The window's constructor already shows a page, before the list is realized.
    if (view_.get_realized()) view_.scroll_to_row(path);
  }
  marking_ = false;
}

}  // namespace platform::desktop
