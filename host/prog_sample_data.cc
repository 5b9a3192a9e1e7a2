/*
 * Keeps the sample's lists in constexpr arrays private to this translation unit and hands each one
 * out through an accessor as a read-only std::span. The arrays have static storage, so a span and
 * the text its rows point to stay valid for the whole run, and nothing is copied or freed. A span
 * takes its length from its array, so a new row needs no count changed elsewhere. Order is part of
 * the data: kCoreConcepts indexes the concepts by position, and a seeded draw by index gives
 * another row once a list is reordered or resized.
 */
#include "host/prog_sample_data.h"

namespace hostprog::sample_data {
namespace {

using R = AmountRule;

// The first seven are kCoreConcepts.
constexpr Concept kConcepts[] = {
    {"101", "SUELDO BASICO", "1", R::kPendingSalary, 0, 0},
    {"110", "CESANTIAS", "1", R::kSeverance, 0, 0},
    {"111", "INTERESES DE CESANTIAS", "1", R::kSeveranceInterest, 0, 0},
    {"112", "PRIMA DE SERVICIOS", "1", R::kServiceBonus, 0, 0},
    {"113", "VACACIONES", "1", R::kVacation, 0, 0},
    {"201", "APORTE SALUD", "2", R::kHealth, 0, 0},
    {"202", "APORTE PENSION", "2", R::kPension, 0, 0},
    {"102", "AUXILIO DE TRANSPORTE", "1", R::kRange, 40000, 162000},
    {"103", "HORAS EXTRAS DIURNAS", "1", R::kOvertime, 1.25, 0},
    {"104", "HORAS EXTRAS NOCTURNAS", "1", R::kOvertime, 1.75, 0},
    {"105", "RECARGO NOCTURNO", "1", R::kOvertime, 0.35, 0},
    {"106", "DOMINICALES Y FESTIVOS", "1", R::kOvertime, 1.75, 0},
    {"107", "COMISIONES", "1", R::kSalaryShare, 0.05, 0.4},
    {"114", "VACACIONES COMPENSADAS EN DINERO", "1", R::kSalaryShare, 0.2, 1.0},
    {"115", "INDEMNIZACION", "1", R::kSalaryShare, 0.5, 4.0},
    {"116", "INDEMNIZACIÓN POR DESPIDO SIN JUSTA CAUSA", "1", R::kSalaryShare, 1.0, 6.0},
    {"117", "BONIFICACIÓN POR RETIRO", "1", R::kSalaryShare, 0.1, 1.0},
    {"118", "AUXILIO DE ALIMENTACIÓN", "1", R::kRange, 50000, 300000},
    {"119", "PRIMA EXTRALEGAL", "1", R::kSalaryShare, 0.2, 1.0},
    {"120", "PRIMA DE ANTIGÜEDAD", "1", R::kSalaryShare, 0.1, 0.8},
    {"121", "AUXILIO DE RODAMIENTO", "1", R::kRange, 80000, 450000},
    {"122", "INCAPACIDAD GENERAL", "1", R::kSalaryShare, 0.05, 0.5},
    {"123", "DOTACIÓN NO ENTREGADA", "1", R::kRange, 90000, 350000},
    {"124", "REINTEGRO DE DESCUENTOS", "1", R::kRange, 10000, 250000},
    {"125", "AJUSTE A LA LIQUIDACIÓN", "1", R::kAdjustment, 0, 180000},
    {"126", "LICENCIA DE PATERNIDAD", "1", R::kSalaryShare, 0.3, 0.5},
    {"203", "FONDO DE SOLIDARIDAD PENSIONAL", "2", R::kSolidarity, 0, 0},
    {"204", "RETENCION EN LA FUENTE", "2", R::kWithholding, 0, 0},
    {"205", "PRESTAMO", "2", R::kRange, 100000, 2500000},
    {"206", "PRESTAMO DE VIVIENDA", "2", R::kRange, 300000, 6000000},
    {"207", "ANTICIPO DE CESANTIAS", "2", R::kSalaryShare, 0.2, 0.8},
    {"208", "CUOTA SINDICAL", "2", R::kRange, 12000, 45000},
    {"209", "LIBRANZA", "2", R::kRange, 80000, 1200000},
    {"210", "EMBARGO JUDICIAL", "2", R::kSalaryShare, 0.1, 0.5},
    {"211", "CUOTA ALIMENTARIA", "2", R::kSalaryShare, 0.1, 0.35},
    {"212", "COOPERATIVA", "2", R::kRange, 30000, 400000},
    {"213", "DESCUENTO POR DOTACIÓN", "2", R::kRange, 20000, 150000},
    {"214", "SEGURO DE VIDA", "2", R::kRange, 15000, 90000},
    {"215", "CESANTIAS PARCIALES PAGADAS", "2", R::kSalaryShare, 0.2, 0.9},
    {"216", "MEDICINA PREPAGADA", "2", R::kRange, 90000, 450000},
    {"217", "AHORRO VOLUNTARIO", "2", R::kRange, 50000, 800000},
    {"218", "DÍAS NO LABORADOS", "2", R::kSalaryShare, 0.03, 0.3},
    {"219", "ANTICIPO DE NÓMINA", "2", R::kRange, 100000, 900000},
    {"301", "PROVISIÓN DE CESANTÍAS", "3", R::kSalaryShare, 0.08, 0.09},
    {"302", "BASE DE LIQUIDACIÓN", "3", R::kSalaryShare, 1.0, 1.2},
    {"D01", "DESCUENTO CAFETERÍA", "D", R::kRange, 8000, 95000},
    {"401", "PAGO A TERCEROS", "4", R::kRange, 50000, 600000},
};

// The codes are text with a zero-padded number, so sorting them as strings keeps the order of the
// rows: OF09 comes before OF10. A code without the padding, such as OF9, would sort after OF20.
constexpr Position kPositions[] = {
    {"OF01", "OFICIAL DE CONSTRUCCION"},
    {"OF02", "AYUDANTE DE OBRA"},
    {"OF03", "MAESTRO DE OBRA"},
    {"OF04", "ALMACENISTA"},
    {"OF05", "CONDUCTOR"},
    {"OF06", "OPERADOR DE MAQUINARIA PESADA"},
    {"OF07", "SOLDADOR"},
    {"OF08", "ELECTRICISTA"},
    {"OF09", "CARPINTERO"},
    {"OF10", "INGENIERO RESIDENTE"},
    {"OF11", "AUXILIAR ADMINISTRATIVO"},
    {"OF12", "VIGILANTE"},
    {"OF13", "TOPÓGRAFO"},
    {"OF14", "PLOMERO"},
    {"OF15", "PINTOR"},
    {"OF16", "ARQUITECTO"},
    {"OF17", "SECRETARIA"},
    {"OF18", "CONTADOR"},
    {"OF19", "INSPECTOR DE SEGURIDAD Y SALUD"},
    {"OF20", "CADENERO"},
};

// CODIGO is text and its leading zero belongs to it: "01" and "1" are different keys. Codes are
// unique only within their own list, since "01" is also a fund.
constexpr Motive kMotives[] = {
    {"01", "RENUNCIA VOLUNTARIA"},
    {"02", "TERMINACION DEL CONTRATO POR OBRA O LABOR"},
    {"03", "DESPIDO SIN JUSTA CAUSA"},
    {"04", "DESPIDO CON JUSTA CAUSA"},
    {"05", "TERMINACION POR MUTUO ACUERDO"},
    {"06", "VENCIMIENTO DEL TÉRMINO PACTADO"},
    {"07", "RECONOCIMIENTO DE PENSIÓN DE VEJEZ"},
    {"08", "FALLECIMIENTO DEL TRABAJADOR"},
    {"09", "PERÍODO DE PRUEBA NO SUPERADO"},
    {"10", "ABANDONO DEL CARGO"},
};

// The names hold a comma, an ampersand and embedded double quotes, so output that gives these
// characters a meaning has to quote or escape them. The identifiers carry a hyphen and a last
// digit and differ in length, 11 or 12 characters, so they have to be handled as text.
constexpr Contractor kContractors[] = {
    {"900123456-7", "CONSTRUCTORA ANDINA S.A.S."},
    {"860512345-1", "INGENIERÍA Y OBRAS CIVILES DEL CARIBE LTDA"},
    {"830045678-2", "CONSORCIO VÍAS DEL NORTE"},
    {"800987654-3", "URBANIZADORA LA MONTAÑA S.A."},
    {"901234567-0", "SERVICIOS TEMPORALES NÚÑEZ & CÍA. S.A.S."},
    {"1020304050-3", "JOSÉ ANTONIO PEÑA CASTAÑO"},
    {"8300456789-2", "CONSTRUCCIONES PÉREZ, HERMANOS Y CÍA. S. EN C."},
    {"890300123-4", "MONTAJES ELÉCTRICOS DEL VALLE S.A."},
    {"900765432-1", "OBRAS Y DISEÑOS \"EL PROGRESO\" S.A.S."},
};

// FAX_OBR is empty in 11 of the 24 rows, so a draw from this list yields sites both with and
// without a second code. The apostrophe in the name of OB-115 would end a quoted SQL literal;
// values bound to placeholders, as SampleWriter does it, need no doubling of it.
constexpr Site kSites[] = {
    {"OB-101", "EDIFICIO MIRADOR DE LA SABANA", "BOG-017"},
    {"OB-102", "CONJUNTO RESIDENCIAL ALAMEDA DEL RÍO", ""},
    {"OB-103", "VÍA BUCARAMANGA - BARRANCABERMEJA K12", "SAN-003"},
    {"OB-104", "PUENTE PEATONAL AVENIDA BOYACÁ", ""},
    {"OB-105", "CENTRO COMERCIAL PLAZA DEL SOL", "MED-041"},
    {"OB-106", "PLANTA DE TRATAMIENTO EL SALITRE", ""},
    {"OB-107", "URBANIZACIÓN CAÑAVERAL ETAPA 2", "CAL-110"},
    {"OB-108", "HOSPITAL SAN JOSÉ - AMPLIACIÓN", ""},
    {"OB-109", "COLEGIO DISTRITAL LA PEÑA", "BOG-022"},
    {"OB-110", "BODEGAS ZONA FRANCA OCCIDENTE", ""},
    {"OB-111", "TORRE EMPRESARIAL CALLE 100", "BOG-030"},
    {"OB-112", "ACUEDUCTO VEREDAL SANTA ÚRSULA", ""},
    {"OB-113", "DOBLE CALZADA RUMICHACA - PASTO", "PAS-002"},
    {"OB-114", "PARQUE LINEAL QUEBRADA LA IGUANÁ", ""},
    {"OB-115", "EDIFICIO D'ALBA APARTAMENTOS", "MED-055"},
    {"OB-116", "TÚNEL DE ORIENTE TRAMO 3", ""},
    {"OB-117", "ESTACIÓN DE BOMBEO PUERTO SALGAR", "PSG-001"},
    {"OB-118", "VIVIENDA DE INTERÉS SOCIAL LOS ÑAMES", ""},
    {"OB-119", "SEDE ADMINISTRATIVA CHAPINERO", "BOG-048"},
    {"OB-120", "MURO DE CONTENCIÓN KM 58 VÍA AL LLANO", ""},
    {"OB-121", "REMODELACIÓN AEROPUERTO EL DORADO", "BOG-051"},
    {"OB-122", "CICLORRUTA AVENIDA SUBA", ""},
    {"OB-123", "PLAZA DE MERCADO LA CONCORDIA", "BOG-063"},
    {"OB-124", "URBANIZACIÓN BOSQUES DE CÚCUTA", "CUC-007"},
};

// The longest names run to several words, so a column for DESCRIPCION has to be wide enough for
// the whole phrase, spaces included.
constexpr Fund kFunds[] = {
    {"01", "PORVENIR"},
    {"02", "PROTECCIÓN"},
    {"03", "COLFONDOS"},
    {"04", "SKANDIA"},
    {"05", "FONDO NACIONAL DEL AHORRO"},
    {"06", "COLPENSIONES"},
    {"07", "FONDO DE CESANTÍAS OLD MUTUAL"},
};

// VALOR is text whatever TIPO says, so a "Numerica" variable holds "0" as a string. Two names,
// Fmdeo:debug and FMDEO:DEBUG, differ only in case: a key or lookup that ignores case would take
// them for one variable. The doubled backslash in the logo's path is a C++ escape and stands for a
// single one.
constexpr Variable kVariables[] = {
    {"Fmdeo:debug", "0", "Visualizar Impresion de Liquidaciones Definitvas fmdef", "Numerica"},
    {"Fmdeo:OtroMen", "N", "Mostrar otro mensaje", "Alfanumerica"},
    {"Fmdeo:SinFactPres", "N", "Salario sin Factor Prestacional", "Alfanumerica"},
    {"FMDEO:DEBUG", "0", "Debug del formato FMDEO", "Numerica"},
    {"RPT:Logo", ".\\Quorex.Jpg", "Logo de la Empresa para Reportes", "Alfanumerica"},
};

// SampleRng::pick takes the draw modulo the list's length, so adding a name changes the people a
// seed produces. With these 40 names a draw of 85 gives index 5, SOFÍA; with 41 it would give
// index 3, ÁNGEL. EDGAR and ÉDGAR are separate entries that differ only in the accent.
constexpr const char* kFirstNames[] = {
    "JOSÉ",   "MARÍA",  "JESÚS",  "ÁNGEL",     "MARTÍN", "SOFÍA",   "NÉSTOR", "RAÚL",
    "IVÁN",   "JULIÁN", "ANDRÉS", "SEBASTIÁN", "ÓSCAR",  "LUCÍA",   "INÉS",   "RAMÓN",
    "CARLOS", "ANA",    "LUIS",   "PAOLA",     "JORGE",  "DIANA",   "FABIÁN", "CAMILO",
    "YESICA", "WILSON", "EDGAR",  "MÓNICA",    "HÉCTOR", "ROCÍO",   "ALEXIS", "NOHEMÍ",
    "JUAN",   "PEDRO",  "FELIPE", "ALEJANDRO", "ÉDGAR",  "MARLENY", "DORIS",  "EFRAÍN",
};

// These hold up to four words, so a full name cannot be split back into its parts by counting
// spaces. The longest, MARÍA DE LOS ÁNGELES, takes 20 characters before any surname is added.
constexpr const char* kCompoundFirstNames[] = {
    "JOSÉ MARÍA", "MARÍA DE LOS ÁNGELES", "JUAN DE DIOS",
    "LUZ MARINA", "MARÍA JOSÉ",           "JESÚS ANTONIO",
    "ANA MARÍA",  "JOSÉ DEL CARMEN",      "MARÍA FERNANDA",
};

// Accented letters and Ñ take two bytes each in UTF-8, so a byte count overstates the width: MUÑOZ
// is five characters in six bytes. DE LA HOZ is one surname, spaces included.
constexpr const char* kSurnames[] = {
    "PEÑA",    "NÚÑEZ",     "MUÑOZ",   "IBÁÑEZ",    "GÓMEZ",       "RODRÍGUEZ",  "PÉREZ",
    "GARCÍA",  "MARTÍNEZ",  "LÓPEZ",   "HERNÁNDEZ", "SÁNCHEZ",     "RAMÍREZ",    "CASTAÑO",
    "ORDÓÑEZ", "ACUÑA",     "BOLAÑOS", "QUIÑONES",  "CARREÑO",     "DÍAZ",       "VÁSQUEZ",
    "JIMÉNEZ", "GUTIÉRREZ", "ÁLVAREZ", "MEDINA",    "ROJAS",       "TORRES",     "OSPINA",
    "CARDONA", "VALENCIA",  "ZULUAGA", "GIRALDO",   "ARISTIZÁBAL", "BETANCOURT", "MONTAÑO",
    "PATIÑO",  "DE LA HOZ", "OCAMPO",  "SALAZAR",   "MURILLO",
};

// The repeated entry is a weight: an even draw over the seven gives NO SINDICALIZADO three times
// in seven, about 43%, and each other value once in seven. Removing the duplicates would make all
// values equally likely.
constexpr const char* kUnionRelations[] = {
    "NO SINDICALIZADO", "NO SINDICALIZADO", "NO SINDICALIZADO", "SINDICALIZADO",
    "SINTRAINCONCAP",   "SUTIMAC",          "CONVENCION 2019",
};

}  // namespace

// The rule of a concept decides how lo and hi are read. For kSalaryShare they are fractions of the
// monthly salary: concept 107, with 0.05 and 0.4, lies between 100000 and 800000 on a salary of
// 2000000. For kRange they are pesos, and kOvertime rows carry their factor in lo and leave hi at
// 0. In every row CLASE equals the first character of CONCEPTO.
std::span<const Concept> concepts() { return kConcepts; }
std::span<const Position> positions() { return kPositions; }
std::span<const Motive> motives() { return kMotives; }
std::span<const Contractor> contractors() { return kContractors; }
std::span<const Site> sites() { return kSites; }
std::span<const Fund> funds() { return kFunds; }
std::span<const Variable> variables() { return kVariables; }
// The element type const char* const lets SampleRng::pick deduce T as const char*; the pointers as
// well as the text are read-only.
std::span<const char* const> first_names() { return kFirstNames; }
std::span<const char* const> compound_first_names() { return kCompoundFirstNames; }
std::span<const char* const> surnames() { return kSurnames; }
std::span<const char* const> union_relations() { return kUnionRelations; }

}  // namespace hostprog::sample_data
