// The form variables: what the settlement form shows besides the records'
// fields. The run holds them (LOC:, SAV:, Progress:) and fills them as it
// goes; the report's fields and the progress window read them when they are
// printed or redisplayed.
#ifndef FORM_VARIABLES_H_
#define FORM_VARIABLES_H_

#include <cstdint>

#include "platform/text.h"

namespace fmdeo {

using platform::Text;

// The LOC: variables that the form prints.
struct LocFormVariables {
  Text EMPRESA{50};
  Text NOMBRES{35};
  Text DSC_LIQ{20};
  Text MONTO{15};
  Text MONTO2{255};  // the rest of the words, whatever their length
  double VALOR = 0;
  double VLR_DED = 0;
  double NETO = 0;
  double VLR_PAG = 0;
};

struct SavVariables {
  double VLR_CES_PAR = 0;
};

// The progress window's variables.
struct ProgressVariables {
  uint8_t Thermometer = 0;
  uint8_t Percent = 0;
  int32_t Total = 0;
  int32_t Count = 0;
};

}  // namespace fmdeo

#endif  // FORM_VARIABLES_H_
