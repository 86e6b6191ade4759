CREATE TABLE Student (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    Surnames        NVARCHAR(50),
    NameST          NVARCHAR(50),
    Middle_nameS    NVARCHAR(50),
    Phone           NVARCHAR(50),
    Average_score   NVARCHAR(50),
    School          NVARCHAR(100),
    Where_lives     NVARCHAR(100),
    Family          NVARCHAR(50),
    Family_status   NVARCHAR(50),
    Enrollment_date NVARCHAR(50)
);
CREATE TABLE Legal_representative (
    ID            INTEGER PRIMARY KEY,
    Name_statutes NVARCHAR(50)
);
CREATE TABLE Parents (
    ID           INTEGER PRIMARY KEY AUTOINCREMENT,
    SurnameP     NVARCHAR(50),
    NameP        NVARCHAR(50),
    Middle_NameP NVARCHAR(50),
    Phohe        NVARCHAR(255),
    Data         NVARCHAR(50),
    ID_stud      INTEGER,
    ID_legal     INTEGER
);
CREATE TABLE Sections (
    ID           INTEGER PRIMARY KEY AUTOINCREMENT,
    Title        NVARCHAR(100),
    Descpription NVARCHAR(255)
);
CREATE TABLE Section_visits (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_stud    INTEGER,
    ID_section INTEGER
);
CREATE TABLE Statutes_of_the_event (
    ID       INTEGER PRIMARY KEY,
    Statutes NVARCHAR(50)
);
CREATE TABLE Event (
    ID                       INTEGER PRIMARY KEY AUTOINCREMENT,
    Title                    NVARCHAR(50),
    Date                     DATETIME,
    Data                     NVARCHAR(50),
    Result                   NVARCHAR(50),
    ID_statutes_of_the_event INTEGER
);
CREATE TABLE Activity (
    ID               INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_event         INTEGER,
    ID_stud          INTEGER,
    Personal_results NVARCHAR(50)
);
