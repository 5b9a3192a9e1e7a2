// Run parameters and configuration: the configuration variables, the packed
// parameter string, the "Sucursal OZE" criterion and the test of VQX.
#include <charconv>

#include "host/nomlib.h"
#include "platform/db/table.h"
#include "platform/face/ui.h"
#include "procedure/run.h"

namespace fmdeo {

using nomdat::GLO;
using platform::clip;

namespace {

// A "Numerica" variable read into a byte: optional blanks, an optional sign
// and digits of any length, the number taken modulo 256 ("-3" is 253);
// anything else reads as 0.
uint8_t numeric_byte(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  unsigned value = 0;
  for (char c : text) {
    // A blank after the digits also fails this test: "12 " reads as 0.
    if (c < '0' || c > '9') return 0;
    // Reducing at every digit keeps a long number from overflowing: "300" goes 3, 30, then 300 %
    // 256 = 44.
    value = (value * 10 + static_cast<unsigned>(c - '0')) % 256;
  }
  return static_cast<uint8_t>(negative ? (256 - value) % 256 : value);
}

}  // namespace

void Run::lee_configuracion() {
  LOC.TRAZA = numeric_byte(nomlib::LEERVSV("Fmdeo:debug", 0,
                                           "Visualizar Impresion de Liquidaciones Definitvas fmdef",
                                           "Numerica", "0", "", ""));
  // Read as the host defines them; no output depends on these two.
  platform::Text otro_men(1), sin_fact_pres(1);
  otro_men =
      nomlib::LEERVSV("Fmdeo:OtroMen", 0, "Mostrar otro mensaje", "Alfanumerica", "", "", "");
  sin_fact_pres = nomlib::LEERVSV("Fmdeo:SinFactPres", 0, "Salario sin Factor Prestacional",
                                  "Alfanumerica", "", "", "");
  LOC.DEBUG = numeric_byte(
      nomlib::LEERVSV("FMDEO:DEBUG", 0, "Debug del formato FMDEO", "Numerica", "", "", ""));
}

bool Run::decodifica_parametros() {
  // Fixed columns counted from 1: the kind in 1 to 12, the date flag in 13, the date number in 14
  // to 21. "Particular  1   80000" gives kind Particular, flag 1 and F_RETIRO 80000.
  std::string_view packed = GLO.STRING.view();
  LOC.TIPO_LIQ = platform::sub_chars(packed, 1, 12);
  LOC.CON_FECHA = platform::sub_chars(packed, 13, 1);
  LOC.F_RETIRO = 0;
  if (platform::upper(LOC.CON_FECHA.clip()) == "1") {
    std::string_view digits = platform::sub_chars(packed, 14, 8);
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    // Stays 0 when no digits follow. from_chars stops at the first other character, so "123 "
    // gives 123, and eight characters cannot overflow an int32_t.
    int32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    LOC.F_RETIRO = value;
  }
  if (platform::same_text(LOC.TIPO_LIQ, "Particular")) {
    // Both bounds become the employee of the current LQE record; the other two kinds leave them as
    // they were.
    GLO.E_D = db.LQE.EMPLEADO;
    GLO.E_H = db.LQE.EMPLEADO;
    return true;
  }
  if (platform::same_text(LOC.TIPO_LIQ, "Global") ||
      platform::same_text(LOC.TIPO_LIQ, "Clasificado")) {
    return true;
  }
  platform::message("Tipo de Liquidacion no Definido ", "Atencion", platform::Icon::kQuestion);
  // On false, steps() returns before the VQX check and the output settings.
  return false;
}

// SUC_OZE becomes 1 only in a Clasificado run with a marked entry (MARCA above 0) named Sucursal
// OZE; the first such entry settles it.
void Run::busca_sucursal_oze() {
  LOC.SUC_OZE = 0;
  auto& queue = GLO.QCL;
  for (size_t i = 0; i < queue.size(); ++i) {
    queue.get(i);
    const nomdat::QclEntry& entry = queue.current_entry();
    if (entry.MARCA <= 0) continue;
    if (!platform::same_text_upper(LOC.TIPO_LIQ, "Clasificado")) continue;
    if (!platform::same_text_upper(entry.NOMBRE, "Sucursal OZE")) continue;
    LOC.SUC_OZE = 1;
    break;
  }
}

void Run::verifica_vqx() {
  LOC.CONSULTA = "SELECT * FROM VQX";
  platform::Table& vqx = db.Files.VQX;
  static constexpr SendStopWording kRefused{
      [](const SendFailure& f) { return f.error_text + " " + f.file_error_text; }};
  send_or_stop(vqx, clip(LOC.CONSULTA), nullptr, kRefused);
  if (!vqx.next()) {
    platform::message("VQX no existe", "Revise", platform::Icon::kInformation);
  }
  // Only the first row was wanted: the statement does not stay open (and
  // hold its snapshot) until the tables close.
  vqx.end_rows();
}

}  // namespace fmdeo
