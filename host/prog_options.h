// The options of `fmdeo run`, as the command line gives them.
#ifndef HOST_PROG_OPTIONS_H_
#define HOST_PROG_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace hostprog {

struct RunOptions {
  std::string db = "nomina.db";
  std::string trace_db;   // where the trace rows go; empty: --db's primary
  int standby_wait = 10;  // seconds a run waits for a lagging standby
  int lock_wait = 60;     // seconds a run waits for another writer of its outputs
  int readers = 0;        // connections that read the settlements; 0: the database's default
  std::optional<std::string> kind;
  std::optional<std::string> retirement;  // YYYY-MM-DD
  std::optional<std::string> date_flag;
  std::optional<std::string> params;
  std::vector<std::string> current;  // CNS and, when given, EMPLEADO; empty: none
  std::string filter;
  std::vector<std::string> criteria;  // MARKER,NAME,LOW,HIGH
  std::string user;
  std::string dest = "Impresora";
  bool dest_given = false;  // --dest was given: the output dialog is not shown
  std::string out;
  std::string printer;
  std::optional<std::string> current_printer;
  int copies = 1;
  std::optional<std::string> font;
  bool landscape = false;
  bool cancel = false;
  std::vector<std::vector<std::string>> open;  // each TABLE, or TABLE and "ro"
  std::optional<bool> print;
  std::string on_stop = "exit";
  std::optional<std::string> clock;
  std::string events;
  std::string preview_pdf;
  // With "Archivo", the export is also written as the workbook T.xlsx.
  bool workbook = false;
  // The personnel archive: one PDF per settlement and index.csv in it.
  std::string archive;
  std::string ui;       // gtk, terminal or none; empty: as the session offers
  std::string library;  // libfmdeo.so to load; empty: beside the program
};

}  // namespace hostprog

#endif  // HOST_PROG_OPTIONS_H_
