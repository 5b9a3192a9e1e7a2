-- The payroll database, SQLite form.
--
-- Texts compare without regard to trailing blanks (COLLATE RTRIM); text is
-- UTF-8, and a text longer than its width (not counting trailing blanks) is
-- refused, as the server engine's CHAR(n) refuses it. A date is the number
-- YYYYMMDD in a column declared DATE, 0 when there is none: DATE has numeric
-- affinity, so a literal such as '20240131' compares as the number 20240131.
-- Amounts are REAL, whole numbers INTEGER. Every column that a statement of
-- the settlement form searches has an index, so that the cost of a run grows
-- linearly with the payroll.

-- Settlement headers: one final settlement of one employee.
CREATE TABLE LQE (
  CNS INTEGER NOT NULL DEFAULT 0,
  EMPLEADO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(EMPLEADO, ' ')) <= 20),
  F_RETIRO DATE NOT NULL DEFAULT 0,
  F_LIQ DATE NOT NULL DEFAULT 0,
  F_INGRESO DATE NOT NULL DEFAULT 0,
  TIEMP_SERV REAL NOT NULL DEFAULT 0,
  TIEMP_DSCTO REAL NOT NULL DEFAULT 0,
  SAL_BAS_MES REAL NOT NULL DEFAULT 0,
  VLR_CES_PAR REAL NOT NULL DEFAULT 0,
  MOT_RETIRO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(MOT_RETIRO, ' ')) <= 2),
  INDRELIQ TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(INDRELIQ, ' ')) <= 1),
  ESTADO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(ESTADO, ' ')) <= 1),
  PRIMARY KEY (CNS, EMPLEADO)
);

-- Settlement detail lines: one concept amount of a settlement. LINEA is the
-- order in which the lines were written; the index ends with it, so lines of
-- the same date come in that order.
CREATE TABLE LQD (
  LINEA INTEGER PRIMARY KEY,
  CNS_LQE INTEGER NOT NULL DEFAULT 0,
  EMPLEADO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(EMPLEADO, ' ')) <= 20),
  F_RETIRO DATE NOT NULL DEFAULT 0,
  CONCEPTO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CONCEPTO, ' ')) <= 4),
  VALOR REAL NOT NULL DEFAULT 0,
  HORAS REAL NOT NULL DEFAULT 0,
  SAL_PRO REAL NOT NULL DEFAULT 0,
  DIAS_PORC REAL NOT NULL DEFAULT 0,
  CDG_OBR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CDG_OBR, ' ')) <= 20),
  IDF_CTR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(IDF_CTR, ' ')) <= 20),
  MARCA TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(MARCA, ' ')) <= 4),
  SUCURSALOZE TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(SUCURSALOZE, ' ')) <= 6)
);
CREATE INDEX LQD_CNS_LQE ON LQD (CNS_LQE, EMPLEADO, F_RETIRO, LINEA);

-- Payroll concepts; CLASE '1' is earned, anything else deducted.
CREATE TABLE CPT (
  CONCEPTO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CONCEPTO, ' ')) <= 4),
  DESCRIPCION TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(DESCRIPCION, ' ')) <= 60),
  CLASE TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CLASE, ' ')) <= 2),
  PRIMARY KEY (CONCEPTO)
);

-- Employees.
CREATE TABLE EMP (
  CODIGO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CODIGO, ' ')) <= 20),
  NOMBRE1 TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(NOMBRE1, ' ')) <= 30),
  NOMBRE2 TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(NOMBRE2, ' ')) <= 30),
  OFICIO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(OFICIO, ' ')) <= 30),
  REL_SINDICAL TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(REL_SINDICAL, ' ')) <= 20),
  DOCTO_IDENT TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(DOCTO_IDENT, ' ')) <= 20),
  PRIMARY KEY (CODIGO)
);

-- Positions.
CREATE TABLE OFI (
  OFICIO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(OFICIO, ' ')) <= 20),
  DESCRIPCION TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(DESCRIPCION, ' ')) <= 40),
  PRIMARY KEY (OFICIO)
);

-- Retirement motives.
CREATE TABLE MTR (
  CODIGO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CODIGO, ' ')) <= 2),
  MOTIVO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(MOTIVO, ' ')) <= 100),
  PRIMARY KEY (CODIGO)
);

-- Subcontracts, identified by the employee's identity document.
CREATE TABLE SBCT (
  IDF_SBC TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(IDF_SBC, ' ')) <= 20),
  IDF_CTR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(IDF_CTR, ' ')) <= 12),
  CDG_OBR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CDG_OBR, ' ')) <= 20)
);
CREATE INDEX SBCT_IDF_SBC ON SBCT (IDF_SBC);

-- Employees' work-site history, one row per retirement.
CREATE TABLE SMR (
  CODIGOEMP TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CODIGOEMP, ' ')) <= 20),
  FCH_RET DATE NOT NULL DEFAULT 0,
  CDG_OBR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CDG_OBR, ' ')) <= 30),
  IDF_CTR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(IDF_CTR, ' ')) <= 20)
);
CREATE INDEX SMR_CODIGOEMP ON SMR (CODIGOEMP, FCH_RET);

-- Contractors.
CREATE TABLE CTT (
  IDF_CTR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(IDF_CTR, ' ')) <= 12),
  NOMBRE TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(NOMBRE, ' ')) <= 60),
  PRIMARY KEY (IDF_CTR)
);

-- Work sites; FAX_OBR holds a second code by which a site is also known.
CREATE TABLE OBR (
  CDG_OBR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(CDG_OBR, ' ')) <= 20),
  DSC_OBR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(DSC_OBR, ' ')) <= 40),
  FAX_OBR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(FAX_OBR, ' ')) <= 20),
  PRIMARY KEY (CDG_OBR)
);
CREATE INDEX OBR_FAX_OBR ON OBR (FAX_OBR);

-- Employees' funds.
CREATE TABLE FEM (
  EMPLEADO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(EMPLEADO, ' ')) <= 20),
  FONDO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(FONDO, ' ')) <= 2)
);
CREATE INDEX FEM_EMPLEADO ON FEM (EMPLEADO, FONDO);

-- Funds.
CREATE TABLE FNC (
  FONDO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(FONDO, ' ')) <= 2),
  DESCRIPCION TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(DESCRIPCION, ' ')) <= 30),
  PRIMARY KEY (FONDO)
);

-- Trace rows, numbered by the database in the order they are written; a text
-- is kept without its blank padding.
CREATE TABLE RRU (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  TEXTO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(TEXTO, ' ')) <= 1500)
);

-- The host's configuration variables; VARIABLE is case-sensitive.
CREATE TABLE VQX (
  VARIABLE TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(VARIABLE, ' ')) <= 40),
  VALOR TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(VALOR, ' ')) <= 254),
  DESCRIPCION TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(DESCRIPCION, ' ')) <= 100),
  TIPO TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK (length(rtrim(TIPO, ' ')) <= 20),
  PRIMARY KEY (VARIABLE)
);
