/*
 * Turns the output dialog's word into a kind of destination by walking one constant table, which
 * also supplies the words to offer and their order. Each row carries its own case rule, so the
 * comparison is chosen row by row, and a word that matches no row falls through to the printer.
 */
#include "host/destinations.h"

#include "host/nomdat.h"
#include "platform/text.h"

namespace nomdev {
namespace {

// "Disco" is the one word taken only as written: "disco" is a printer word.
constexpr DestinationWord kDestinations[] = {
    {DestinationKind::kPrinter, "Impresora", true},
    {DestinationKind::kDisco, "Disco", false},
    {DestinationKind::kArchivo, "Archivo", true},
    {DestinationKind::kMetaFile, "MetaFile", true},
};

}  // namespace

std::span<const DestinationWord> destination_table() { return kDestinations; }

DestinationKind destination_kind(std::string_view word) {
  for (const DestinationWord& d : kDestinations) {
    // With any_case false, "Disco" matches but "disco" does not; the loop then ends without a
    // match and the result is kPrinter.
    if (d.any_case ? platform::same_text_upper(word, d.word) : platform::same_text(word, d.word)) {
      return d.kind;
    }
  }
  return DestinationKind::kPrinter;
}

DestinationKind read_destino() { return destination_kind(nomdat::QXF.DESTINO.str()); }

std::vector<std::string> destination_words() {
  std::vector<std::string> words;
  for (const DestinationWord& d : kDestinations) words.emplace_back(d.word);
  return words;
}

}  // namespace nomdev
