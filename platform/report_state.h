// Inside of the report engine, shared by report.cc (placing bands, group
// rules) and report_pages.cc (the private folder of finished pages, loading
// them back and printing on close). Not for use outside the engine.
#ifndef PLATFORM_REPORT_STATE_H_
#define PLATFORM_REPORT_STATE_H_

#include <string>
#include <vector>

#include "platform/report.h"

namespace platform {

struct Report::State {
  FormDefinition form;
  bool open = false;
  bool closed = false;
  bool landscape = false;
  PageQueue* queue = nullptr;

  // Finished pages: only their count is in memory; each lies in `folder` as
  // a page picture and its page model.
  int pages = 0;
  std::string folder;       // created with the first finished page
  std::string write_error;  // the first failure to keep a page, if any

  // The page being filled.
  bool page_started = false;
  int page_number = 0;
  Page page;
  int body_used = 0;  // height of the body area taken on this page
  bool body_printed = false;

  // The group.
  bool group_open = false;
  double group_value = 0;
  std::vector<double> totals;  // one per control of the group footer

  std::vector<Control*> AllControls();
  int BandHeight(const Band& band) const;
  std::string ControlText(const Control& c, size_t index_in_footer, bool in_footer) const;
  void DrawBand(const Band& band, int left, int top, bool is_footer);
  void StartPage();
  void FinishPage();
  void PlaceBodyBand(const Band& band);
  void AddToTotals();
  void PrintGroupFooter();

  // report_pages.cc
  std::string PicturePath(int page_number) const;
  bool EnsureFolder();
  void KeepPage(const Page& finished, int number);
  void RemoveFolder();
  void RecordError(const std::string& text);
  bool LoadPages(std::vector<Page>* out, std::string* error) const;
  bool PrintPages(std::string* error);
};

}  // namespace platform

#endif  // PLATFORM_REPORT_STATE_H_
