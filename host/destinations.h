// The destinations of the output dialog (NOMDEV): the words the dialog
// offers for QXF:DESTINO, in its order, each with the kind of output it
// names and its case rule, and the reading of a word into its kind. The
// host's dialog offers the words; the procedure reads the word the dialog
// left into a kind once and makes its destination from it.
//
//   nomdev::destination_kind("archivo  ")  // DestinationKind::kArchivo
//   nomdev::destination_kind("disco")      // DestinationKind::kPrinter
#ifndef HOST_DESTINATIONS_H_
#define HOST_DESTINATIONS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nomdev {

enum class DestinationKind {
  kPrinter,   // through the preview to the printer, nothing else prepared
  kDisco,     // the printer's output into the file T
  kArchivo,   // the export T.qxt
  kMetaFile,  // the page files T001.wmf ... and their index T.wqx
};

struct DestinationWord {
  DestinationKind kind;
  std::string_view word;  // as the dialog offers it
  // Recognised in any mix of upper and lower case; otherwise only as written.
  bool any_case;
};

// One row a destination, in the order the dialog offers them; the printer
// first.
std::span<const DestinationWord> destination_table();

// The kind that `word` names: the row whose word it is, trailing blanks
// ignored (leading blanks count), compared by that row's case rule. Any
// other word is the printer.
DestinationKind destination_kind(std::string_view word);

// QXF:DESTINO, as the output dialog left it, read by destination_kind.
DestinationKind read_destino();

// The words the output dialog offers, in its order: "Impresora", "Disco",
// "Archivo", "MetaFile".
std::vector<std::string> destination_words();

}  // namespace nomdev

#endif  // HOST_DESTINATIONS_H_
