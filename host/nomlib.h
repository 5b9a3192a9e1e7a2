// NOMLIB, the host's utility library: configuration variables, SQL literals
// and amounts in words.
#ifndef HOST_NOMLIB_H_
#define HOST_NOMLIB_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace nomlib {

// The value of configuration variable `key` (VQX.VARIABLE, case-sensitive),
// or `default_value` when the variable has no row or an empty value. Reads
// only; never writes VQX. The flag, description, type word and the two extra
// texts are the host's own notes about the variable and change nothing here.
std::string LEERVSV(std::string_view key, uint8_t flag, std::string_view description,
                    std::string_view type, std::string_view default_value,
                    std::string_view extra1 = {}, std::string_view extra2 = {});

// A single-quoted SQL literal of value: every quote doubled, every other
// character (blanks included) kept.
std::string FNSQLFMT(std::string_view value);

// The amount in words, Spanish upper case without accents, ending in
// "PESOS M/CTE" ("UN PESO M/CTE" for 1, "UN MILLON DE PESOS M/CTE"); "MENOS "
// in front of a negative amount.
std::string O_LETRAS(int64_t amount);

}  // namespace nomlib

#endif  // HOST_NOMLIB_H_
