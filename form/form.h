// The settlement form "Liquidacion Definitiva de Prestaciones Sociales": the
// report's bands and controls, each field bound to the variable it shows, and
// the progress window shown while the form is produced.
//
// Positions and sizes are thousandths of an inch; a control's X and Y are
// relative to its band. The fields read their variables when their band
// prints, so the variables passed in must outlive the report built from the
// form.
#ifndef FORM_FORM_H_
#define FORM_FORM_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "form/variables.h"
#include "host/nomdat.h"
#include "platform/face/progress.h"
#include "platform/report/report.h"

namespace fmdeo {

// Bands printed by name.
inline constexpr char kConceptBand[] = "?DETAIL1";     // one per detail line
inline constexpr char kTotalsBand[] = "?LOC:DETAIL2";  // one per settlement

// The report's body area and the concept line's height (the index of the
// page files repeats them).
inline constexpr platform::Area kBodyArea{365, 1781, 9958, 8615};
inline constexpr int kConceptLineHeight = 219;

// Controls of the form, by band: page header, group header, concept line,
// group footer, totals band.
inline constexpr char kLocEmpresa[] = "?LOC:EMPRESA";
inline constexpr char kGloHora[] = "?GLO:HORA";
inline constexpr char kPageCount[] = "?PAGECOUNT";
inline constexpr char kString36[] = "?STRING36";
inline constexpr char kString38[] = "?STRING38";
inline constexpr char kGloFecha[] = "?GLO:FECHA";
inline constexpr char kString37[] = "?STRING37";
inline constexpr char kGloUsuario[] = "?GLO:USUARIO";
inline constexpr char kString39[] = "?STRING39";
inline constexpr char kString41[] = "?STRING41";
inline constexpr char kLocNombres[] = "?LOC:NOMBRES";
inline constexpr char kString33[] = "?STRING33";
inline constexpr char kEmpDoctoIdent[] = "?EMP:DOCTO_IDENT";
inline constexpr char kLqeEmpleado[] = "?LQE:EMPLEADO";
inline constexpr char kEmpRelSindical[] = "?EMP:REL_SINDICAL";
inline constexpr char kString44[] = "?STRING44";
inline constexpr char kLqeFLiq[] = "?LQE:F_LIQ";
inline constexpr char kLqeFRetiro[] = "?LQE:F_RETIRO";
inline constexpr char kString47[] = "?STRING47";
inline constexpr char kObrCdgObr[] = "?OBR:CDG_OBR";
inline constexpr char kObrDscObr[] = "?OBR:DSC_OBR";
inline constexpr char kLqeFIngreso[] = "?LQE:F_INGRESO";
inline constexpr char kString34[] = "?STRING34";
inline constexpr char kLqeTiempDscto[] = "?LQE:TIEMP_DSCTO";
inline constexpr char kString45[] = "?STRING45";
inline constexpr char kLqeTiempServ[] = "?LQE:TIEMP_SERV";
inline constexpr char kString46[] = "?STRING46";
inline constexpr char kLqeSalBasMes[] = "?LQE:SAL_BAS_MES";
inline constexpr char kString40[] = "?STRING40";
inline constexpr char kFemFondo[] = "?FEM:FONDO";
inline constexpr char kFncDescripcion[] = "?FNC:DESCRIPCION";
inline constexpr char kString48[] = "?STRING48";
inline constexpr char kMtrMotivo[] = "?MTR:MOTIVO";
inline constexpr char kLqeMotRetiro[] = "?LQE:MOT_RETIRO";
inline constexpr char kString52[] = "?STRING52";
inline constexpr char kString61[] = "?STRING61";
inline constexpr char kString42[] = "?STRING42";
inline constexpr char kString55[] = "?STRING55";
inline constexpr char kString58[] = "?STRING58";
inline constexpr char kString59[] = "?STRING59";
inline constexpr char kString62[] = "?STRING62";
inline constexpr char kString49[] = "?STRING49";
inline constexpr char kLqdConcepto[] = "?LQD:CONCEPTO";
inline constexpr char kCptDescripcion[] = "?CPT:DESCRIPCION";
inline constexpr char kLqdDiasPorc[] = "?LQD:DIAS_PORC";
inline constexpr char kLqdHoras[] = "?LQD:HORAS";
inline constexpr char kLocValor[] = "?LOC:VALOR";
inline constexpr char kLocVlrDed[] = "?LOC:VLR_DED";
inline constexpr char kLqdSalPro[] = "?LQD:SAL_PRO";
inline constexpr char kString64[] = "?STRING64";
inline constexpr char kLocValor2[] = "?LOC:VALOR:2";
inline constexpr char kLocVlrDed2[] = "?LOC:VLR_DED:2";
inline constexpr char kString67[] = "?STRING67";
inline constexpr char kLocNeto[] = "?LOC:NETO";
inline constexpr char kString69[] = "?STRING69";
inline constexpr char kSavVlrCesPar[] = "?SAV:VLR_CES_PAR";
inline constexpr char kString71[] = "?STRING71";
inline constexpr char kLocVlrPag[] = "?LOC:VLR_PAG";
inline constexpr char kLocDscLiq[] = "?LOC:DSC_LIQ";
inline constexpr char kString74[] = "?STRING74";
inline constexpr char kString76[] = "?STRING76";
inline constexpr char kString75[] = "?STRING75";
inline constexpr char kString77[] = "?STRING77";
inline constexpr char kString78[] = "?STRING78";
inline constexpr char kLocEmpresa2[] = "?LOC:EMPRESA:2";
inline constexpr char kString80[] = "?STRING80";
inline constexpr char kLocVlrPag2[] = "?LOC:VLR_PAG:2";
inline constexpr char kString82[] = "?STRING82";
inline constexpr char kLocMonto[] = "?LOC:MONTO";
inline constexpr char kLocMonto2[] = "?LOC:MONTO2";
inline constexpr char kString85[] = "?STRING85";
inline constexpr char kString86[] = "?STRING86";
inline constexpr char kString87[] = "?STRING87";
inline constexpr char kString88[] = "?STRING88";
inline constexpr char kString89[] = "?STRING89";
inline constexpr char kString90[] = "?STRING90";
inline constexpr char kLocNombres2[] = "?LOC:NOMBRES:2";
inline constexpr char kLocEmpresa3[] = "?LOC:EMPRESA:3";
inline constexpr char kCttIdfCtr[] = "?CTT:IDF_CTR";
inline constexpr char kString91[] = "?STRING91";
inline constexpr char kEmpDoctoIdent2[] = "?EMP:DOCTO_IDENT:2";
inline constexpr char kString93[] = "?STRING93";
inline constexpr char kString92[] = "?STRING92";

inline constexpr char kFormTitle[] = "Liquidacion Definitiva de Prestaciones Sociales";

// A settlement's entry in the outline of the form's pages: "CODE - NAME -
// DD.MM.YYYY", the employee code and name without trailing blanks, the
// retirement date as "d6." shows it.
std::string settlement_title(std::string_view employee, std::string_view name, int32_t retirement);

// The metadata of a PDF of the form: its title, the run's kind and date
// (and the retirement date that selects, if any) as the subject, the
// program as the creator and the run's clock as the creation date.
platform::DocumentInfo settlement_document(std::string_view kind, int32_t retirement,
                                           std::string creator);

// The report of the form. The group is on LQE:F_RETIRO, LQE:CNS and
// LQE:EMPLEADO of `db`, so that every settlement has its own; the concept
// line belongs to the group, the totals band does not.
platform::FormDefinition settlement_form(LocFormVariables& LOC, SavVariables& SAV,
                                         nomdat::ThreadData& db);

// The progress window, in dialog units of its font.
inline constexpr char kProgressTitle[] = "Progreso...";
inline constexpr char kProgressCancelText[] = "Cancelar";
inline constexpr char kProgressFontFace[] = "MS Sans Serif";
inline constexpr int kProgressFontSize = 8;
inline constexpr int kProgressWidth = 142;
inline constexpr int kProgressHeight = 59;
inline constexpr char kProgressThermometer[] = "?PROGRESS:THERMOMETER";
inline constexpr char kProgressUserString[] = "?PROGRESS:USERSTRING";
inline constexpr char kProgressPctText[] = "?PROGRESS:PCTTEXT";
inline constexpr char kProgressCancel[] = "?PROGRESS:CANCEL";

// The progress window: its title, font, size and controls in dialog units
// (the bar's range is 0 to 100; both texts are centred and empty at first),
// centred on the screen.
platform::ProgressLayout progress_form();

}  // namespace fmdeo

#endif  // FORM_FORM_H_
