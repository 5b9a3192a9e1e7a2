// The desktop face against a real X server: the progress window and its
// Cancelar button, stop dialogs and the clipboard, the print preview against
// poppler's rendering of the same pages, and the output dialog. Windows are
// waited for (never timed) and driven as a person would, with the keyboard
// and the mouse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <utility>
#include <vector>

#include "platform/face/dialog_units.h"
#include "tests/support/child.h"
#include "tests/support/fixture.h"
#include "tests/support/xserver.h"

namespace {

using testing_support::names_in;

using testing::HasSubstr;
using testing::Not;
using testing_support::Background;
using testing_support::file_exists;
using testing_support::Image;
using testing_support::read_file;
using testing_support::read_ppm;
using testing_support::Rect;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::shell_quote;
using testing_support::TempDir;
using testing_support::XServer;

class DesktopTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The windows in the language of a Spanish (Colombia) desktop: the
    // program's own texts from its catalogue, GTK's dialogs from GTK's.
    setenv("LANG", "es_CO.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    x_ = new XServer();
    data_ = new TempDir();
    // A payroll long enough that the walk is still going when Cancelar is
    // clicked, and a small one of a few pages.
    run_fmdeo({"sample", data_->file("big.db"), "--settlements", "20000", "--seed", "7"});
    run_fmdeo({"sample", data_->file("small.db"), "--settlements", "3", "--seed", "5"});
  }
  static void TearDownTestSuite() {
    delete x_;
    delete data_;
  }
  void SetUp() override {
    ASSERT_TRUE(x_->ok()) << "Xvfb did not start (scripts/install-deps.sh installs it)";
  }

  std::vector<std::string> run_args(const std::string& db, std::vector<std::string> more) {
    std::vector<std::string> args = {FMDEO_BIN, "run", "--db",     data_->file(db),
                                     "--ui",    "gtk", "--events", events()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  std::string events() const { return dir_.file("events.jsonl"); }
  std::string out() const { return dir_.file("LQ"); }

  static XServer* x_;
  static TempDir* data_;
  TempDir dir_;
};

XServer* DesktopTest::x_ = nullptr;
TempDir* DesktopTest::data_ = nullptr;

// Where the preview draws the page: the white rectangle on the grey ground,
// found by the most common ground-to-white edge and the most common
// white-to-ground edge right of it.
Rect find_page(const Image& screen) {
  auto ground = [](const uint8_t* p) {
    return p[0] == p[1] && p[1] == p[2] && p[0] >= 120 && p[0] <= 136;
  };
  auto white = [](const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
  std::map<int, int> lefts, rights;
  std::map<int, std::vector<int>> rows_of_left;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x + 1 < screen.width; ++x) {
      const uint8_t* p = screen.at(x, y);
      const uint8_t* q = screen.at(x + 1, y);
      if (ground(p) && white(q)) {
        ++lefts[x + 1];
        rows_of_left[x + 1].push_back(y);
      }
      if (white(p) && ground(q)) ++rights[x + 1];
    }
  }
  auto most = [](const std::map<int, int>& m) {
    int best = -1, count = 0;
    for (auto [k, v] : m) {
      if (v > count) best = k, count = v;
    }
    return best;
  };
  Rect r;
  r.x = most(lefts);
  // The page's right edge lies right of its left one (a white list beside
  // the page ends on the ground too).
  std::erase_if(rights, [&r](const auto& edge) { return edge.first <= r.x; });
  const int right = most(rights);
  if (r.x < 0 || right <= r.x) return Rect{};
  const std::vector<int>& rows = rows_of_left[r.x];
  r.y = rows.front();
  r.w = right - r.x;
  r.h = rows.back() - rows.front() + 1;
  return r;
}

// Page `number` of the PDF as poppler renders it, at the given size.
Image poppler_page(const std::string& pdf, int number, int w, int h) {
  TempDir dir;
  const std::string base = dir.file("page");
  const std::string n = std::to_string(number);
  run_command("pdftoppm -f " + n + " -l " + n + " -singlefile -scale-to-x " + std::to_string(w) +
              " -scale-to-y " + std::to_string(h) + " " + shell_quote(pdf) + " " +
              shell_quote(base));
  return read_ppm(base + ".ppm");
}

int pdf_pages(const std::string& pdf) {
  const std::string info = run_command("pdfinfo " + shell_quote(pdf)).out;
  size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// The share of differing blocks below which two pictures show the same page
// (the same page drawn by cairo and by poppler differs in about 0.02 % of
// its blocks, two pages of the form in about 0.4 %).
constexpr double kSamePage = 0.001;

// Takes screenshots until the page on the screen matches page `number` of
// the PDF (or a minute has passed); the share of differing pixels.
double page_on_screen_against(const XServer& x, const std::string& pdf, int number) {
  double share = 1.0;
  for (int attempt = 0; attempt < 120 && share > kSamePage; ++attempt) {
    if (attempt > 0) usleep(500 * 1000);
    const Image screen = x.screenshot();
    const Rect page = find_page(screen);
    if (page.w <= 0) continue;
    share = testing_support::differing_share(screen.crop(page.x, page.y, page.w, page.h),
                                             poppler_page(pdf, number, page.w, page.h));
  }
  return share;
}

// Where the preview is in the pages: the page shown and how far it is
// scrolled, in pixels of the page as drawn from its top to the first row
// seen; `hidden` is how much of the page is out of sight (when offset equals
// it, the page's bottom is in sight). Found by matching the page's rows on
// the screen against poppler's rendering of each page of the PDF at the
// same width: first the rows' ink (which places the view in the page),
// then the pictures themselves (which tells the page).
struct PlaceInPages {
  int page = 0;  // from 1; 0 when no page is seen
  int offset = 0;
  int hidden = 0;
  double share = 1.0;  // of differing blocks against that page
};

std::vector<int> row_ink(const Image& image) {
  std::vector<int> ink(image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y)[0] < 128) ++ink[y];
    }
  }
  return ink;
}

class PageMatcher {
 public:
  PageMatcher(std::string pdf) : pdf_(std::move(pdf)), pages_(pdf_pages(pdf_)) {
    const std::string info = run_command("pdfinfo " + shell_quote(pdf_)).out;
    std::smatch m;
    if (std::regex_search(info, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts"))) {
      ratio_ = std::stod(m[2]) / std::stod(m[1]);
    }
  }

  PlaceInPages place(const Image& screen) {
    PlaceInPages best;
    const Rect seen = find_page(screen);
    if (seen.w <= 0) return best;
    const Image strip = screen.crop(seen.x, seen.y, seen.w, seen.h);
    const std::vector<int> ink = row_ink(strip);
    const int full = static_cast<int>(std::lround(seen.w * ratio_));
    for (int number = 1; number <= pages_; ++number) {
      const Image& whole = rendering(number, seen.w, full);
      const std::vector<int> whole_ink = row_ink(whole);
      int offset = 0;
      long least = -1;
      for (int o = 0; o + seen.h <= full; ++o) {
        long cost = 0;
        for (int y = 0; y < seen.h; ++y) cost += std::abs(ink[y] - whole_ink[o + y]);
        if (least < 0 || cost < least) least = cost, offset = o;
      }
      if (least < 0) continue;
      const double share =
          testing_support::differing_share(strip, whole.crop(0, offset, seen.w, seen.h));
      if (share < best.share) best = PlaceInPages{number, offset, full - seen.h, share};
    }
    return best;
  }

 private:
  const Image& rendering(int number, int w, int h) {
    const std::string key = std::to_string(number) + "/" + std::to_string(w);
    auto at = renderings_.find(key);
    if (at == renderings_.end())
      at = renderings_.emplace(key, poppler_page(pdf_, number, w, h)).first;
    return at->second;
  }

  std::string pdf_;
  int pages_;
  double ratio_ = 1.0;
  std::map<std::string, Image> renderings_;
};

// Cancelar, clicked or by Escape, ends the walk as a cancel.
TEST_F(DesktopTest, ProgressWindowIsTheFormsAndCancelarEndsTheRunWith130) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancelar clicked");
    std::remove(events().c_str());
    Background run(*x_,
                   run_args("big.db", {"--kind", "Global", "--dest", "Archivo", "--out", out()}));
    const std::string window = x_->wait_window("^Generando   Reporte$");
    ASSERT_FALSE(window.empty()) << run.err();

    // 142 x 59 dialog units of MS Sans Serif 8 (as fontconfig matches it),
    // centred on the screen.
    const platform::DialogBaseUnits units = platform::dialog_base_units("MS Sans Serif", 8, 96);
    const Rect r = x_->geometry(window);
    EXPECT_EQ(r.w, units.px_x(142));
    EXPECT_EQ(r.h, units.px_y(59));
    EXPECT_NEAR(r.x, (x_->width() - r.w) / 2, 1);
    EXPECT_NEAR(r.y, (x_->height() - r.h) / 2, 1);

    if (escape) {
      x_->keys(window, "Escape");
    } else {
      // Cancelar: 43 x 12 units at 45, 44.
      x_->click(r.x + units.px_x(45) + units.px_x(43) / 2,
                r.y + units.px_y(44) + units.px_y(12) / 2);
    }
    const std::string message = x_->wait_window("^Atencion$");
    ASSERT_FALSE(message.empty()) << run.err();
    EXPECT_TRUE(x_->answer(message, "Return"));
    EXPECT_EQ(run.wait(), 130) << run.err();
    const std::string log = read_file(events());
    EXPECT_THAT(log, HasSubstr("\"text\":\"Reporte cancelado por el usuario\""));
    EXPECT_THAT(log, Not(HasSubstr("\"event\":\"preview\"")));
    ASSERT_TRUE(x_->wait_gone("^Generando   Reporte$"));
  }
}

TEST_F(DesktopTest, StopDialogGoesOnOrEndsAndTheClipboardHoldsTheStatement) {
  struct Case {
    const char* keys;
    const char* answer;
  };
  for (const Case& c : {Case{"alt+s", "continue"}, Case{"alt+t", "exit"}}) {
    SCOPED_TRACE(c.keys);
    std::remove(events().c_str());
    Background run(
        *x_, run_args("small.db", {"--kind", "Clasificado", "--filter", "1=1; DELETE FROM LQE",
                                   "--dest", "MetaFile", "--out", out()}));
    const std::string stop = x_->wait_window("^Detención$");
    ASSERT_FALSE(stop.empty()) << run.err();
    // While the stop is shown the refused statement is on the clipboard.
    const std::string clip = x_->run("xclip -o -selection clipboard").out;
    EXPECT_THAT(clip, HasSubstr("SELECT * FROM LQE"));
    EXPECT_THAT(clip, HasSubstr(" AND 1=1; DELETE FROM LQE"));
    EXPECT_TRUE(x_->answer(stop, c.keys));
    if (std::string(c.answer) == "continue") {
      const std::string preview = x_->wait_window("^Vista previa");
      ASSERT_FALSE(preview.empty()) << run.err();
      EXPECT_TRUE(x_->answer(preview, "Escape"));
      // Going on from a refused statement leaves the run incomplete: its
      // last message says so, and the program ends with 4.
      const std::string incomplete = x_->wait_window("^Atencion$");
      ASSERT_FALSE(incomplete.empty()) << run.err();
      EXPECT_TRUE(x_->answer(incomplete, "Return"));
      EXPECT_EQ(run.wait(), 4) << run.err();
    } else {
      EXPECT_EQ(run.wait(), 3) << run.err();
    }
    const std::string log = read_file(events());
    EXPECT_THAT(log, HasSubstr(std::string("\"answer\":\"") + c.answer + "\""));
    EXPECT_THAT(log, HasSubstr("{\"event\":\"clipboard\",\"text\":\"SELECT * FROM LQE"));
    ASSERT_TRUE(x_->wait_gone("^Detención$"));
  }
}

TEST_F(DesktopTest, PreviewShowsThePagesAsPopplerRendersTheirPdf) {
  struct Case {
    const char* keys;
    bool prints;
  };
  for (const Case& c : {Case{"ctrl+p", true}, Case{"Escape", false}}) {
    SCOPED_TRACE(c.keys);
    std::remove(events().c_str());
    std::remove(out().c_str());
    const std::string reference = dir_.file("reference.pdf");
    Background run(*x_, run_args("small.db", {"--kind", "Global", "--dest", "Disco", "--out", out(),
                                              "--preview-pdf", reference}));
    const std::string preview = x_->wait_window("^Vista previa");
    ASSERT_FALSE(preview.empty()) << run.err();
    const int pages = pdf_pages(reference);
    ASSERT_GE(pages, 2);
    EXPECT_EQ(x_->window_name(preview), "Vista previa - " + std::to_string(pages) + " páginas");
    if (c.prints) {
      EXPECT_LT(page_on_screen_against(*x_, reference, 1), kSamePage);
      x_->keys(preview, "Next");
      EXPECT_LT(page_on_screen_against(*x_, reference, 2), kSamePage);
      // The two pages do differ, so the comparison tells them apart.
      const Image screen = x_->screenshot();
      const Rect page = find_page(screen);
      EXPECT_GT(testing_support::differing_share(screen.crop(page.x, page.y, page.w, page.h),
                                                 poppler_page(reference, 1, page.w, page.h)),
                kSamePage);
    }
    EXPECT_TRUE(x_->answer(preview, c.keys));
    EXPECT_EQ(run.wait(), 0) << run.err();
    const std::string log = read_file(events());
    if (c.prints) {
      EXPECT_EQ(pdf_pages(out()), pages);
      EXPECT_THAT(log, HasSubstr("\"answer\":\"print\""));
    } else {
      EXPECT_FALSE(file_exists(out()));
      EXPECT_THAT(log, HasSubstr("\"answer\":\"close\""));
    }
    ASSERT_TRUE(x_->wait_gone("^Vista previa"));
  }
}

// The outline of a PDF as poppler reads it: each entry's page and title.
std::vector<std::pair<int, std::string>> pdf_outline(const std::string& pdf) {
  const std::string xml = run_command("pdftohtml -xml -i -q -stdout " + shell_quote(pdf)).out;
  std::vector<std::pair<int, std::string>> outline;
  const std::regex item("<item page=\"([0-9]+)\">([^<]*)</item>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator();
       ++it) {
    outline.emplace_back(std::atoi((*it)[1].str().c_str()), (*it)[2].str());
  }
  return outline;
}

// The keys that type `text` (letters, digits, blanks and hyphens).
std::string keys_typing(const std::string& text) {
  std::string keys;
  for (char c : text) {
    keys += keys.empty() ? "" : " ";
    keys += c == ' ' ? std::string("space") : c == '-' ? std::string("minus") : std::string(1, c);
  }
  return keys;
}

// Ctrl+F, a code or a part of a name, Return: the settlement's first page
// is shown; F9 hides the side list, which a screen this wide shows.
TEST_F(DesktopTest, TheSearchGoesToTheSettlementsFirstPage) {
  const std::string reference = dir_.file("reference.pdf");
  Background run(*x_, run_args("small.db", {"--kind", "Global", "--dest", "Impresora",
                                            "--preview-pdf", reference}));
  const std::string preview = x_->wait_window("^Vista previa");
  ASSERT_FALSE(preview.empty()) << run.err();
  const auto outline = pdf_outline(reference);
  ASSERT_GE(outline.size(), 2u);
  struct Case {
    std::string query;
    int page;
  };
  std::vector<Case> cases;
  const auto& [last_page, last_title] = outline.back();
  cases.push_back({last_title.substr(0, last_title.find(" - ")), last_page});
  // A word of the first name that is plain letters, typed in lower case.
  const std::string first_title = outline.front().second;
  const std::string name = first_title.substr(first_title.find(" - ") + 3);
  const std::regex plain_word("\\b([A-Z]{4,})\\b");
  std::smatch word;
  if (std::regex_search(name, word, plain_word)) {
    std::string lower = word[1].str();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    cases.push_back({lower, outline.front().first});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    x_->keys(preview, "ctrl+f ctrl+a BackSpace");
    x_->keys(preview, keys_typing(c.query) + " Return");
    EXPECT_LT(page_on_screen_against(*x_, reference, c.page), kSamePage);
  }
  // On this screen (narrower than 1,200 pixels) the list beside the page
  // starts hidden: F9 shows it and the page moves to the right, F9 again
  // hides it and the page moves back.
  auto page_moves = [&](int from, bool right) {
    int at = from;
    for (int attempt = 0; attempt < 120 && (right ? at <= from : at >= from); ++attempt) {
      usleep(250 * 1000);
      at = find_page(x_->screenshot()).x;
    }
    return at;
  };
  const int hidden_at = find_page(x_->screenshot()).x;
  x_->keys(preview, "Escape F9");
  const int shown_at = page_moves(hidden_at, /*right=*/true);
  EXPECT_GT(shown_at, hidden_at);
  x_->keys(preview, "F9");
  EXPECT_LT(page_moves(shown_at, /*right=*/false), shown_at);
  EXPECT_TRUE(x_->answer(preview, "Escape"));
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// Printing from the preview goes through GTK's print dialog: Ctrl+P opens
// it, Escape returns to the preview, and printing to a file there writes
// every page; the run then prints nothing more.
// The print dialog of the tests lists GTK's own printing to a file alone:
// GTK 3 takes its print backends from its setting gtk-print-backends, here
// "file" in the settings.ini of a configuration folder of the test's own.
// The printers of the system's scheduler, which GTK's CUPS backend keeps
// trying to reach for a minute when no scheduler answers, are not what
// these tests are about. Returns the words that put the folder in a
// command's environment.
std::string file_backend_only(const TempDir& config) {
  run_command("mkdir -p " + shell_quote(config.file("gtk-3.0")));
  testing_support::write_file(config.file("gtk-3.0/settings.ini"),
                              "[Settings]\ngtk-print-backends=file\n");
  return "XDG_CONFIG_HOME=" + shell_quote(config.path());
}

TEST_F(DesktopTest, CtrlPOpensThePrintDialogWhichPrintsToAFile) {
  const std::string reference = dir_.file("reference.pdf");
  TempDir config;
  std::string command =
      "cd " + shell_quote(dir_.path()) + " && " + file_backend_only(config) + " exec";
  for (const std::string& a : run_args(
           "small.db", {"--kind", "Global", "--dest", "Impresora", "--preview-pdf", reference})) {
    command += " " + shell_quote(a);
  }
  Background run(*x_, {"/bin/sh", "-c", command});
  const std::string preview = x_->wait_window("^Vista previa");
  ASSERT_FALSE(preview.empty()) << run.err();

  x_->keys(preview, "ctrl+p");
  std::string dialog = x_->wait_window("^Imprimir$");
  ASSERT_FALSE(dialog.empty()) << run.err();
  EXPECT_TRUE(x_->answer(dialog, "Escape"));
  EXPECT_TRUE(x_->visible(preview)) << "cancelling the print dialog ends the preview";

  x_->keys(preview, "ctrl+p");
  dialog = x_->wait_window("^Imprimir$");
  ASSERT_FALSE(dialog.empty()) << run.err();
  // The first printer of the list, and the only one, is GTK's own
  // "Imprimir a un archivo", which writes salida.pdf in the current folder:
  // chosen (once the list is filled) and printed.
  const std::string printed = dir_.file("salida.pdf");
  for (int attempt = 0; attempt < 120 && !file_exists(printed) && x_->visible(dialog); ++attempt) {
    x_->keys(dialog, "Down Return");
    usleep(500 * 1000);
  }
  EXPECT_EQ(run.wait(), 0) << run.err();
  const int pages = pdf_pages(reference);
  ASSERT_GE(pages, 2);
  EXPECT_EQ(pdf_pages(printed), pages);
  EXPECT_THAT(run_command("pdfinfo " + shell_quote(printed)).out,
              HasSubstr("Page size:       792 x 792 pts"));
  EXPECT_THAT(run_command("pdftotext " + shell_quote(printed) + " -").out,
              HasSubstr("Liquidacion Definitiva de Prestaciones Sociales"));
  const std::string log = read_file(events());
  EXPECT_THAT(log, HasSubstr("{\"event\":\"preview\",\"pages\":" + std::to_string(pages) +
                             ",\"answer\":\"print\"}"));
  // Printed once, by the dialog: no message of a printing the run tried.
  EXPECT_THAT(log, Not(HasSubstr("\"event\":\"message\"")));
  // The summary names the printer chosen in the dialog, and its copies.
  EXPECT_THAT(log, HasSubstr(",\"sent\":\"Imprimir a un archivo\"}"));
  EXPECT_THAT(run.err(), HasSubstr("\nEnviado a la impresora «Imprimir a un archivo», 1 copia\n"));
  EXPECT_THAT(run.err(), Not(HasSubstr("Gtk-WARNING")));
  EXPECT_THAT(run.err(), Not(HasSubstr("dconf")));
}

// The print dialog's own preview prints nothing and writes nothing: the
// dialog closes, the preview window (which shows the pages as they print)
// is there as before, and closing it ends the run as not printed.
TEST_F(DesktopTest, ThePrintDialogsPreviewButtonReturnsToThePreview) {
  TempDir tmp, config;
  std::string command = "cd " + shell_quote(dir_.path()) + " && TMPDIR=" + shell_quote(tmp.path()) +
                        " " + file_backend_only(config) + " exec";
  for (const std::string& a : run_args("small.db", {"--kind", "Global", "--dest", "Impresora"})) {
    command += " " + shell_quote(a);
  }
  Background run(*x_, {"/bin/sh", "-c", command});
  const std::string preview = x_->wait_window("^Vista previa");
  ASSERT_FALSE(preview.empty()) << run.err();
  const std::vector<std::string> before = names_in(tmp.path());
  x_->keys(preview, "ctrl+p");
  const std::string dialog = x_->wait_window("^Imprimir$");
  ASSERT_FALSE(dialog.empty()) << run.err();
  // A printer chosen first (the list's first, GTK's printing to a file),
  // then the dialog's "_Vista previa": its mnemonic is also "In_vertir"'s,
  // so Alt+V moves the focus between the two and the space presses the one
  // focused (the checkbox at most once; it changes nothing here).
  x_->keys(dialog, "Down");
  EXPECT_TRUE(x_->answer(dialog, "alt+v space"));
  EXPECT_TRUE(x_->visible(preview)) << "the dialog's preview ended the preview window";
  EXPECT_EQ(names_in(tmp.path()), before) << "the dialog's preview wrote a file";
  EXPECT_TRUE(x_->answer(preview, "Escape"));
  EXPECT_EQ(run.wait(), 0) << run.err();
  EXPECT_THAT(names_in(tmp.path()), testing::IsEmpty());
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"events.jsonl"});
  const std::string log = read_file(events());
  EXPECT_THAT(log, HasSubstr("\"answer\":\"close\""));
  EXPECT_THAT(log, HasSubstr("\"files\":[],\"sent\":null}"));
  EXPECT_THAT(run.err(), HasSubstr("\nNo se imprimió\n"));
}

// A signal closes whatever window waits, within a moment and without a
// click: the output dialog (cancelled), a stop (gone on from), the preview
// and the print dialog over it (nothing printed). No message box is shown
// after it. Before the run's commit it ends as a cancel (143); "MetaFile"'s
// pages are in place before the preview, and its run ends with its own
// outcome.
TEST_F(DesktopTest, ASignalClosesTheWindowThatWaits) {
  struct Case {
    std::vector<std::string> args;
    std::string window;  // on the screen when the signal comes
    std::string keys;    // typed in the preview first, if any
    int status;
    std::string event;  // in the events
  };
  const std::vector<std::string> refused = {"--kind", "Clasificado", "--filter",
                                            "1=1; DELETE FROM LQE"};
  auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {{"--kind", "Global", "--out", out()}, "^Dispositivo de salida$", "", 143, ""},
      {with(refused, {"--dest", "Archivo", "--out", out()}), "^Detención$", "", 143,
       "\"answer\":\"continue\""},
      {with(refused, {"--dest", "MetaFile", "--out", out()}), "^Detención$", "", 143,
       "\"answer\":\"continue\""},
      {{"--kind", "Global", "--dest", "Archivo", "--out", out()},
       "^Vista previa",
       "",
       143,
       "\"answer\":\"close\""},
      {{"--kind", "Global", "--dest", "Impresora"},
       "^Imprimir$",
       "ctrl+p",
       143,
       "\"answer\":\"close\""},
      {{"--kind", "Global", "--dest", "MetaFile", "--out", out()},
       "^Vista previa",
       "",
       0,
       "\"sent\":null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window + " " + c.args.back());
    std::remove(events().c_str());
    Background run(*x_, run_args("small.db", c.args));
    std::string window = x_->wait_window(c.keys.empty() ? c.window : "^Vista previa");
    ASSERT_FALSE(window.empty()) << run.err();
    if (!c.keys.empty()) {
      x_->keys(window, c.keys);
      window = x_->wait_window(c.window);
      ASSERT_FALSE(window.empty()) << run.err();
    }
    run.signal(SIGTERM);
    // A generous bound: the window closes within a moment of the signal.
    EXPECT_EQ(run.wait(10), c.status) << "still waiting: " << run.err();
    const std::string log = read_file(events());
    if (!c.event.empty()) {
      EXPECT_THAT(log, HasSubstr(c.event));
    }
    // The output dialog cancelled, the run ends before it began.
    if (c.status == 143 && c.window != "^Dispositivo de salida$") {
      EXPECT_THAT(run.err(), HasSubstr("Atencion: Reporte cancelado por el usuario\n"));
    }
    if (c.status == 143) {
      EXPECT_THAT(log, Not(HasSubstr("\"event\":\"summary\"")));
    } else {
      EXPECT_THAT(log, HasSubstr("\"event\":\"summary\""));
    }
    ASSERT_TRUE(x_->wait_gone(c.window));
  }
}

TEST_F(DesktopTest, OutputDialogFillsTheSettingsOrCancelsTheRun) {
  struct Case {
    const char* keys;  // typed in the dialog
    bool runs;
  };
  for (const Case& c : {Case{"Escape", false}, Case{"alt+a Return", true}}) {
    SCOPED_TRACE(c.keys);
    std::remove(events().c_str());
    // Without --dest the dialog asks; --out fills its file name first.
    Background run(*x_, run_args("small.db", {"--kind", "Global", "--out", out()}));
    const std::string dialog = x_->wait_window("^Dispositivo de salida$");
    ASSERT_FALSE(dialog.empty()) << run.err();
    EXPECT_TRUE(x_->answer(dialog, c.keys));
    if (c.runs) {
      const std::string preview = x_->wait_window("^Vista previa");
      ASSERT_FALSE(preview.empty()) << run.err();
      EXPECT_TRUE(x_->answer(preview, "Escape"));
    }
    EXPECT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(file_exists(out() + ".qxt"), c.runs);
    if (!c.runs) {
      EXPECT_EQ(run_command("ls -A " + shell_quote(dir_.path())).out, "");
    }
    ASSERT_TRUE(x_->wait_gone("^Dispositivo de salida$"));
  }
}

// Polls the screen until `good` holds for what is seen (or half a minute
// has passed); the last place seen.
template <typename Good>
PlaceInPages wait_for_place(const XServer& x, PageMatcher& matcher, Good good) {
  PlaceInPages seen;
  for (int attempt = 0; attempt < 60; ++attempt) {
    if (attempt > 0) usleep(500 * 1000);
    seen = matcher.place(x.screenshot());
    if (good(seen)) break;
  }
  return seen;
}

// The xdotool keys that type a path.
std::string key_names(const std::string& text) {
  const std::map<char, std::string> named = {
      {'/', "slash"}, {'.', "period"}, {'_', "underscore"}, {'-', "minus"}};
  std::string keys;
  for (char c : text) {
    if (!keys.empty()) keys += ' ';
    auto at = named.find(c);
    keys += at != named.end() ? at->second : std::string(1, c);
  }
  return keys;
}

// Types keys into a window until the window they bring (its name matching
// `next`) is on the screen, since a window just shown may not take its first
// keys; the new window's id, or empty after a minute.
std::string keys_until(const XServer& x, const std::string& id, const std::string& keys,
                       const std::string& next) {
  for (int attempt = 0; attempt < 30; ++attempt) {
    x.keys(id, keys);
    const std::string found =
        x.run("timeout 2 xdotool search --sync --onlyvisible --name " + shell_quote(next)).out;
    if (!found.empty()) return found.substr(0, found.find('\n'));
  }
  return {};
}

// The preview fits a 1024 x 768 screen whole, and its toolbar asks for much
// less than the screen's width, so that more can go on it.
TEST_F(DesktopTest, PreviewFitsTheScreenWithRoomToSpare) {
  Background run(*x_,
                 run_args("small.db", {"--kind", "Global", "--dest", "Archivo", "--out", out()}));
  const std::string preview = x_->wait_window("^Vista previa");
  ASSERT_FALSE(preview.empty()) << run.err();
  const Rect r = x_->geometry(preview);
  EXPECT_GE(r.x, 0);
  EXPECT_GE(r.y, 0);
  EXPECT_LE(r.x + r.w, x_->width());
  EXPECT_LE(r.y + r.h, x_->height());
  // As narrow as it can be: every button of the toolbar is still there.
  x_->resize(preview, 100, 400);
  EXPECT_LE(x_->geometry(preview).w, 700);
  EXPECT_TRUE(x_->answer(preview, "Escape"));
  EXPECT_EQ(run.wait(), 0) << run.err();
  EXPECT_THAT(run.err(), Not(HasSubstr("Gtk-WARNING")));
}

// A preview without pages shows no page but a line that says so, in the
// middle of the window.
TEST_F(DesktopTest, AnEmptyPreviewSaysThereAreNoPages) {
  Background run(*x_, run_args("small.db", {"--kind", "Global", "--filter", "1=0", "--dest",
                                            "Archivo", "--out", out()}));
  const std::string preview = x_->wait_window("^Vista previa - 0 páginas$");
  ASSERT_FALSE(preview.empty()) << run.err();
  const Rect r = x_->geometry(preview);
  int dark = 0;
  for (int attempt = 0; attempt < 60 && dark == 0; ++attempt) {
    if (attempt > 0) usleep(500 * 1000);
    const Image screen = x_->screenshot();
    EXPECT_EQ(find_page(screen).w, 0);
    // The window below its toolbar and the search's bar, where the pages
    // would be: the text is in the middle of it.
    const Image band = screen.crop(r.x, r.y + r.h / 4, r.w, r.h / 2);
    for (int y = 0; y < band.height; ++y) {
      for (int x = 0; x < band.width; ++x) dark += band.at(x, y)[0] < 100;
    }
  }
  EXPECT_GT(dark, 40) << "no text in the middle of the empty preview";
  EXPECT_TRUE(x_->answer(preview, "Escape"));
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// At "Ancho de página" a page is taller than the view: the arrows scroll it,
// Page Down shows its bottom before it turns to the next page's top, Page Up
// shows the top before the page before's bottom.
TEST_F(DesktopTest, PreviewKeysScrollWithinAPageBeforeTheyTurnIt) {
  constexpr int kTop = 0, kBottom = -1;
  constexpr int kArrow = 40, kMargin = 12;  // pixels an arrow scrolls; ground above the page
  struct Case {
    const char* keys;
    int page;
    int scroll;  // kTop, kBottom, or pixels scrolled from the top
  };
  const Case cases[] = {
      {"alt+h", 1, kTop},  // "Ancho de página"
      {"Down", 1, kArrow}, {"Down", 1, 2 * kArrow}, {"Up", 1, kArrow},    {"Next", 1, kBottom},
      {"Next", 2, kTop},   {"Prior", 1, kBottom},   {"Prior", 1, kTop},   {"Prior", 1, kTop},
      {"End", 3, kTop},    {"Next", 3, kBottom},    {"Next", 3, kBottom}, {"Home", 1, kTop},
      {"alt+s", 2, kTop},  // "Página siguiente"
      {"alt+a", 1, kTop},  // "Página anterior"
  };
  const std::string reference = dir_.file("reference.pdf");
  Background run(*x_, run_args("small.db", {"--kind", "Global", "--dest", "Archivo", "--out", out(),
                                            "--preview-pdf", reference}));
  const std::string preview = x_->wait_window("^Vista previa");
  ASSERT_FALSE(preview.empty()) << run.err();
  ASSERT_EQ(pdf_pages(reference), 3);
  PageMatcher matcher(reference);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    x_->keys(preview, c.keys);
    auto expected_offset = [&](const PlaceInPages& p) {
      return c.scroll == kBottom ? p.hidden : std::max(0, c.scroll - kMargin);
    };
    const PlaceInPages seen = wait_for_place(*x_, matcher, [&](const PlaceInPages& p) {
      return p.page == c.page && std::abs(p.offset - expected_offset(p)) <= 2 &&
             p.share < kSamePage && p.hidden > 3 * kArrow;
    });
    EXPECT_EQ(seen.page, c.page);
    EXPECT_NEAR(seen.offset, expected_offset(seen), 2);
    EXPECT_LT(seen.share, kSamePage);
    ASSERT_GT(seen.hidden, 3 * kArrow) << "the page is not taller than the view";
  }
  EXPECT_TRUE(x_->answer(preview, "Escape"));
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// Ctrl+plus and Ctrl+minus zoom by a quarter from the zoom shown, Ctrl+0 is
// the page's real size (96 pixels an inch).
TEST_F(DesktopTest, PreviewZoomKeys) {
  struct Case {
    const char* keys;
    double of_whole_page;  // the page's width against "Página entera"'s
    double of_real_size;   // or against its real size, when not 0
  };
  const Case cases[] = {
      {"ctrl+plus", 1.25, 0},   {"ctrl+minus", 1.0, 0},
      {"ctrl+minus", 0.8, 0},   {"ctrl+0 ctrl+minus", 0, 0.8},
      {"ctrl+minus", 0, 0.64},  {"alt+e", 1.0, 0},  // "Página entera"
      {"ctrl+KP_Add", 1.25, 0}, {"ctrl+KP_Subtract", 1.0, 0},
  };
  const std::string reference = dir_.file("reference.pdf");
  Background run(*x_, run_args("small.db", {"--kind", "Global", "--dest", "Archivo", "--out", out(),
                                            "--preview-pdf", reference}));
  const std::string preview = x_->wait_window("^Vista previa");
  ASSERT_FALSE(preview.empty()) << run.err();
  ASSERT_LT(page_on_screen_against(*x_, reference, 1), kSamePage);
  const int whole = find_page(x_->screenshot()).w;
  const std::string info = run_command("pdfinfo " + shell_quote(reference)).out;
  const double real = std::stod(info.substr(info.find("Page size:") + 10)) / 72 * 96;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    x_->keys(preview, c.keys);
    const int expected = static_cast<int>(
        std::lround(c.of_real_size > 0 ? real * c.of_real_size : whole * c.of_whole_page));
    int width = 0;
    for (int attempt = 0; attempt < 60 && std::abs(width - expected) > 2; ++attempt) {
      if (attempt > 0) usleep(500 * 1000);
      width = find_page(x_->screenshot()).w;
    }
    EXPECT_NEAR(width, expected, 2);
  }
  EXPECT_TRUE(x_->answer(preview, "Escape"));
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// A font picked in the output dialog is the form's, though its box was not
// ticked: picking it ticks the box.
TEST_F(DesktopTest, AFontPickedInTheOutputDialogReachesTheForm) {
  for (const bool pick : {false, true}) {
    SCOPED_TRACE(pick ? "picked" : "not picked");
    const std::string reference = dir_.file("reference.pdf");
    Background run(*x_, run_args("small.db",
                                 {"--kind", "Global", "--out", out(), "--preview-pdf", reference}));
    const std::string dialog = x_->wait_window("^Dispositivo de salida$");
    ASSERT_FALSE(dialog.empty()) << run.err();
    // The box's access letter twice leaves it as it was, with the keyboard
    // on it; the font's button follows it.
    x_->keys(dialog, "alt+f alt+f Tab space");
    const std::string chooser = x_->wait_window("^Escoja una tipografía$");
    ASSERT_FALSE(chooser.empty()) << run.err();
    if (pick) {
      x_->keys(chooser, "L i b e r a t i o n space S e r i f");
      EXPECT_TRUE(x_->answer(chooser, "Down Return"));
    } else {
      EXPECT_TRUE(x_->answer(chooser, "Escape"));
    }
    EXPECT_TRUE(x_->answer(dialog, "alt+a Return"));  // "Archivo"
    const std::string preview = x_->wait_window("^Vista previa");
    ASSERT_FALSE(preview.empty()) << run.err();
    EXPECT_TRUE(x_->answer(preview, "Escape"));
    EXPECT_EQ(run.wait(), 0) << run.err();
    const std::string fonts = run_command("pdffonts " + shell_quote(reference)).out;
    if (pick) {
      EXPECT_THAT(fonts, HasSubstr("LiberationSerif"));
    } else {
      EXPECT_THAT(fonts, Not(HasSubstr("LiberationSerif")));
    }
  }
}

// "Examinar…" opens on the current name, and refuses there a name longer
// than the field's 60 characters.
TEST_F(DesktopTest, TheFileChooserProposesTheCurrentNameAndRefusesALongOne) {
  Background run(*x_, run_args("small.db", {"--kind", "Global", "--out", out()}));
  const std::string dialog = x_->wait_window("^Dispositivo de salida$");
  ASSERT_FALSE(dialog.empty()) << run.err();
  x_->keys(dialog, "alt+x");
  std::string chooser = x_->wait_window("^Nombre del archivo$");
  ASSERT_FALSE(chooser.empty()) << run.err();
  std::string long_name;
  for (int i = 0; i < 61; ++i) long_name += i == 0 ? "x" : " x";
  const std::string refused =
      keys_until(*x_, chooser, "ctrl+a " + long_name + " Return", "^Nombre demasiado largo$");
  ASSERT_FALSE(refused.empty()) << run.err();
  EXPECT_TRUE(x_->answer(refused, "Return"));
  EXPECT_TRUE(x_->visible(chooser)) << "the chooser took the long name";
  EXPECT_TRUE(x_->answer(chooser, "Escape"));
  // Accepted as proposed: the same name in the same folder.
  x_->keys(dialog, "alt+x");
  chooser = x_->wait_window("^Nombre del archivo$");
  ASSERT_FALSE(chooser.empty()) << run.err();
  EXPECT_TRUE(x_->answer(chooser, "Return"));
  EXPECT_TRUE(x_->answer(dialog, "alt+a Return"));
  const std::string preview = x_->wait_window("^Vista previa");
  ASSERT_FALSE(preview.empty()) << run.err();
  EXPECT_TRUE(x_->answer(preview, "Escape"));
  EXPECT_EQ(run.wait(), 0) << run.err();
  EXPECT_TRUE(file_exists(out() + ".qxt"));
  for (const std::string& name : names_in(dir_.path())) EXPECT_THAT(name, Not(HasSubstr("xxx")));
}

// "Guardar PDF" of a long preview shows how far it is; Escape there stops
// it, the preview stays and no file is left.
TEST_F(DesktopTest, SavingAPdfShowsItsProgressAndCanBeCancelled) {
  Background run(*x_,
                 run_args("big.db", {"--kind", "Global", "--dest", "Archivo", "--out", out()}));
  const std::string preview = x_->wait_window("^Vista previa");
  ASSERT_FALSE(preview.empty()) << run.err();
  const std::string pdf = dir_.file("pages.pdf");
  x_->keys(preview, "alt+g");
  const std::string chooser = x_->wait_window("^Guardar PDF$");
  ASSERT_FALSE(chooser.empty()) << run.err();
  const std::string typed = key_names(pdf);
  const std::string progress =
      keys_until(*x_, chooser, "ctrl+a " + typed + " Return", "^Guardando PDF$");
  ASSERT_FALSE(progress.empty()) << run.err();
  EXPECT_TRUE(x_->answer(progress, "Escape"));
  EXPECT_TRUE(x_->visible(preview));
  // The page being written when the cancel came is the last: its piece goes
  // with it, a moment after the window.
  auto pieces = [&] {
    std::vector<std::string> left;
    for (const std::string& name : names_in(dir_.path())) {
      if (name.find("pages") != std::string::npos) left.push_back(name);
    }
    return left;
  };
  for (int i = 0; i < 50 && !pieces().empty(); ++i) usleep(100 * 1000);
  EXPECT_THAT(pieces(), testing::IsEmpty()) << "a piece of the PDF is left";
  EXPECT_TRUE(x_->answer(preview, "Escape"));
  EXPECT_EQ(run.wait(), 0) << run.err();
}

// The same run through the terminal face and the desktop's: a stop gone on
// from, the preview closed, the run's last message seen. The two faces ask
// in their own ways but the run is the same: its events, one for one.
TEST_F(DesktopTest, TerminalAndDesktopFacesGiveTheSameEvents) {
  const std::vector<std::string> run = {
      "--kind", "Clasificado", "--filter", "1=1; DELETE FROM LQE", "--dest", "MetaFile",
      "--out",  out(),         "--clock",  "2025-03-14T09:30:00"};
  std::map<std::string, std::string> events_of;
  {
    // Any answer but "s" goes on from the stop; "n" closes the preview;
    // Enter sees the message.
    const std::string answers = dir_.file("answers");
    testing_support::write_file(answers, "n\nn\n\n");
    std::string command = "env -u DISPLAY " + shell_quote(FMDEO_BIN) + " run --db " +
                          shell_quote(data_->file("small.db")) + " --ui terminal --events " +
                          shell_quote(events());
    for (const std::string& a : run) command += " " + shell_quote(a);
    const auto r = run_command(command + " < " + shell_quote(answers));
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr("¿Terminar la aplicación? (s = salir, otra tecla = seguir)"));
    EXPECT_THAT(r.err, HasSubstr("¿Imprimir? (s/N)"));
    events_of["terminal"] = read_file(events());
    std::remove(events().c_str());
  }
  {
    Background desktop(*x_, run_args("small.db", run));
    for (const auto& [window, keys] : std::vector<std::pair<std::string, std::string>>{
             {"^Detención$", "alt+s"}, {"^Vista previa", "Escape"}, {"^Atencion$", "Return"}}) {
      const std::string id = x_->wait_window(window);
      ASSERT_FALSE(id.empty()) << window << ": " << desktop.err();
      EXPECT_TRUE(x_->answer(id, keys)) << window;
    }
    EXPECT_EQ(desktop.wait(), 4) << desktop.err();
    events_of["gtk"] = read_file(events());
  }
  EXPECT_THAT(events_of["gtk"], HasSubstr("\"event\":\"stop\""));
  EXPECT_THAT(events_of["gtk"], HasSubstr("{\"event\":\"preview\",\"pages\":"));
  EXPECT_EQ(events_of["terminal"], events_of["gtk"]);
}

// A desktop module that cannot be had leaves the run to the terminal face,
// with one line that names the module and why.
TEST_F(DesktopTest, AMissingOrBrokenModuleFallsBackToTheTerminal) {
  const std::string garbage = dir_.file("garbage.so");
  testing_support::write_file(garbage, std::string(4096, 'x'));
  struct Case {
    std::string module;
    std::string why;
  };
  for (const Case& c : {Case{dir_.file("none.so"), "none.so: cannot open shared object file"},
                        Case{garbage, "garbage.so: invalid ELF header"},
                        Case{FMDEO_LIB, " has no fmdeo_desktop_face"}}) {
    SCOPED_TRACE(c.module);
    std::remove(events().c_str());
    std::string command = "FMDEO_DESKTOP_MODULE=" + shell_quote(c.module) + " " +
                          shell_quote(FMDEO_BIN) + " run --db " +
                          shell_quote(data_->file("small.db")) + " --ui gtk --events " +
                          shell_quote(events()) + " --kind Global --dest Archivo --out " +
                          shell_quote(out()) + " < /dev/null";
    const auto r = x_->run(command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("fmdeo run: no desktop windows ("));
    EXPECT_THAT(r.err, HasSubstr(c.why));
    EXPECT_THAT(r.err, HasSubstr("); the run goes on in the terminal\n"));
    // The terminal face asked (end of input: do not print).
    EXPECT_THAT(r.err, HasSubstr("¿Imprimir? (s/N)"));
    EXPECT_THAT(read_file(events()), HasSubstr("\"answer\":\"close\""));
    EXPECT_TRUE(file_exists(out() + ".qxt"));
  }
}

TEST(DesktopFaceTest, GtkWithoutADisplayIsAUsageError) {
  TempDir dir;
  const std::string db = dir.file("n.db");
  run_fmdeo({"init", db});
  auto r = run_command("env -u DISPLAY -u WAYLAND_DISPLAY " + shell_quote(FMDEO_BIN) +
                       " run --db " + shell_quote(db) + " --ui gtk --kind Global --no-print");
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("--ui gtk needs a display (DISPLAY or WAYLAND_DISPLAY)"));
  // Without a display and a terminal the run goes on by itself, as before.
  r = run_command("env -u DISPLAY -u WAYLAND_DISPLAY " + shell_quote(FMDEO_BIN) + " run --db " +
                  shell_quote(db) + " --kind Global --no-print");
  EXPECT_EQ(r.status, 0) << r.err;
}

// The toolkit lives in the desktop module alone: neither library that a host
// loads names it, and a run without windows maps none of it.
TEST(DesktopFaceTest, NoToolkitOutsideTheModule) {
  const std::regex toolkit("lib(gtk|gdk|atk|pango|glibmm|giomm|gobject|sigc|wayland)[^ \\]\n]*",
                           std::regex::icase);
  auto toolkit_in = [&](const std::string& text) {
    std::smatch m;
    return std::regex_search(text, m, toolkit) ? m.str() : std::string();
  };
  const auto platform_library =
      run_command("ldd " + shell_quote(FMDEO_LIB) +
                  " | sed -n 's/.*=> \\(.*libfmdeo_platform[^ ]*\\) .*/\\1/p'");
  ASSERT_THAT(platform_library.out, HasSubstr("libfmdeo_platform.so"));
  for (const std::string& library :
       {std::string(FMDEO_LIB), platform_library.out.substr(0, platform_library.out.find('\n'))}) {
    SCOPED_TRACE(library);
    const auto needed = run_command("readelf -d " + shell_quote(library) + " | grep NEEDED");
    EXPECT_THAT(needed.out, HasSubstr("libc.so"));
    EXPECT_EQ(toolkit_in(needed.out), "");
  }
  TempDir dir;
  const std::string db = dir.file("n.db");
  run_fmdeo({"sample", db, "--settlements", "3", "--seed", "5"});
  const auto r = run_command("LD_DEBUG=libs " + shell_quote(FMDEO_BIN) + " run --db " +
                             shell_quote(db) + " --ui none --kind Global --dest Archivo --out " +
                             shell_quote(dir.file("LQ")) + " 2>&1 | grep 'calling init:'");
  EXPECT_THAT(r.out, HasSubstr("libfmdeo.so"));
  EXPECT_THAT(r.out, HasSubstr("libcairo.so"));
  EXPECT_EQ(toolkit_in(r.out), "");
}

}  // namespace
