// NOMDAT, the host's data library: the shared globals (GLO:, QXF:), and per
// thread the tables, their record buffers and the request and response
// bytes. The globals exist once per process; thread() gives the calling
// thread's own instance of everything else, created on first use and bound
// to the database set with set_database().
#ifndef HOST_NOMDAT_H_
#define HOST_NOMDAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record.h"
#include "platform/table.h"
#include "platform/text.h"

namespace nomdat {

using platform::Text;

// ---- Records of the host's tables -----------------------------------------

struct LqeRecord : platform::Record {
  int32_t CNS = 0;
  Text EMPLEADO{20};
  int32_t F_RETIRO = 0;
  int32_t F_LIQ = 0;
  int32_t F_INGRESO = 0;
  double TIEMP_SERV = 0;
  double TIEMP_DSCTO = 0;
  double SAL_BAS_MES = 0;
  double VLR_CES_PAR = 0;
  Text MOT_RETIRO{2};
  LqeRecord();
};

struct LqdRecord : platform::Record {
  int32_t F_RETIRO = 0;
  Text CONCEPTO{4};
  double VALOR = 0;
  double HORAS = 0;
  double SAL_PRO = 0;
  double DIAS_PORC = 0;
  Text CDG_OBR{20};
  Text IDF_CTR{20};
  Text MARCA{4};
  LqdRecord();
};

struct CptRecord : platform::Record {
  Text CONCEPTO{4};
  Text DESCRIPCION{60};
  Text CLASE{2};
  CptRecord();
};

struct EmpRecord : platform::Record {
  Text CODIGO{20};
  Text NOMBRE1{30};
  Text NOMBRE2{30};
  Text OFICIO{30};
  Text REL_SINDICAL{20};
  Text DOCTO_IDENT{20};
  EmpRecord();
};

struct OfiRecord : platform::Record {
  Text OFICIO{20};
  Text DESCRIPCION{40};
  OfiRecord();
};

struct MtrRecord : platform::Record {
  Text CODIGO{2};
  Text MOTIVO{100};
  MtrRecord();
};

struct SbctRecord : platform::Record {
  Text IDF_SBC{20};
  Text IDF_CTR{12};
  Text CDG_OBR{20};
  SbctRecord();
};

struct SmrRecord : platform::Record {
  int32_t FCH_RET = 0;
  Text CDG_OBR{30};
  Text IDF_CTR{20};
  SmrRecord();
};

struct CttRecord : platform::Record {
  Text IDF_CTR{12};
  Text NOMBRE{60};
  CttRecord();
};

struct ObrRecord : platform::Record {
  Text CDG_OBR{20};
  Text DSC_OBR{40};
  ObrRecord();
};

struct FemRecord : platform::Record {
  Text FONDO{2};
  FemRecord();
};

struct FncRecord : platform::Record {
  Text FONDO{2};
  Text DESCRIPCION{30};
  FncRecord();
};

struct RruRecord : platform::Record {
  Text TEXTO{1500};  // fixed text; kept without its blank padding
  RruRecord();
};

struct VqxRecord : platform::Record {
  Text VARIABLE{40};
  Text VALOR{254};
  Text DESCRIPCION{100};
  Text TIPO{20};
  VqxRecord();
};

// ---- Per-thread instance ---------------------------------------------------

struct Tables {
  explicit Tables(struct ThreadData& d);
  platform::Table LQE, LQD, CPT, EMP, OFI, MTR, SBCT, SMR, CTT, OBR, FEM, FNC, RRU, VQX;
  std::vector<platform::Table*> all();
};

struct ThreadData {
  ThreadData();
  ~ThreadData();
  ThreadData(const ThreadData&) = delete;
  ThreadData& operator=(const ThreadData&) = delete;

  LqeRecord LQE;
  LqdRecord LQD;
  CptRecord CPT;
  EmpRecord EMP;
  OfiRecord OFI;
  MtrRecord MTR;
  SbctRecord SBCT;
  SmrRecord SMR;
  CttRecord CTT;
  ObrRecord OBR;
  FemRecord FEM;
  FncRecord FNC;
  RruRecord RRU;
  VqxRecord VQX;
  Tables Files;  // the tables over the records above

  uint8_t GLOBALREQUEST = 0;
  uint8_t GLOBALRESPONSE = 0;

  // The thread's database connection (null when none could be opened).
  platform::Connection* connection() const { return connection_.get(); }

 private:
  std::unique_ptr<platform::Connection> connection_;
};

// Sets the database every thread opens; returns false with *error when it
// cannot be opened (checked on the calling thread, whose instance is bound).
bool set_database(std::string_view uri, std::string* error);
const std::string& database_uri();

// The calling thread's instance.
ThreadData& thread();

// ---- Shared globals (once per process) -------------------------------------

// One entry of the classification queue GLO:QCL.
struct QclEntry {
  int32_t MARCA = 0;   // not in force when 0 or negative
  std::string NOMBRE;  // the criterion's name
  std::string DESDE;   // lower bound
  std::string HASTA;   // upper bound
};

struct ClassificationQueue {
  std::vector<QclEntry> entries;
  size_t current = 0;  // index of the current entry
  size_t size() const { return entries.size(); }
  // The current entry; an empty entry when the queue is empty.
  const QclEntry& current_entry() const;
  void get(size_t pointer) { current = pointer; }  // 0-based
};

struct GloGlobals {
  Text STRING{255};
  Text E_D{20};
  Text E_H{20};
  ClassificationQueue QCL;
  Text FILTRADO{10039};
  Text USUARIO{30};
  int32_t FECHA = 0;
  int32_t HORA = 0;
};

struct QxfGlobals {
  Text PROCESO{25};
  Text DESTINO{9};
  Text GENPRINT{30};
  Text SAVPRINTER{30};
  Text TMPFILE{60};
  int16_t NCOPIAS = 1;
  uint8_t SLCFONT = 0;
  Text TYPEFACE{20};
  int32_t FONTSIZE = 0;
  int32_t FONTCOLOR = 0;
  int32_t FONTSTYLE = 0;
  uint8_t LANDSCAPE = 0;
};

extern GloGlobals GLO;
extern QxfGlobals QXF;

}  // namespace nomdat

#endif  // HOST_NOMDAT_H_
