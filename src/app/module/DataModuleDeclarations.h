#pragma once

class DataModuleObjects;

// Declares the data module on its objects, as the program and its tests use
// it: each dataset's table or statement, the declared fields of the tables
// that have them (with their lookup fields), the master-detail links to
// ADOQ1 and the refreshes between the student list and the student tab after
// a post.
//
// Call once, on objects just constructed and before any dataset opens. Reads
// nothing and raises nothing. The refreshes it installs refer to `objects`,
// which must outlive every post of its datasets.
void declareDataModule(DataModuleObjects& objects);
