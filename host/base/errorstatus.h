#pragma once
// Status codes of data operations. 0 is success; other values are the host's. Only the codes that
// the host and the module produce or test by meaning have names; any other value passes through.

namespace Tsro {

enum ErrorStatus : int {
    eOk = 0,
    eNotApplicable = 2,
    eInvalidInput = 3,          // invalid input, nothing found, or the file is open as a document
    eOutOfMemory = 6,
    eInvalidOpenState = 8,
    eNullObjectId = 16,
    eKeyNotFound = 22,
    eDuplicateKey = 23,
    eWrongObjectType = 34,
    eWrongDatabase = 35,
    eEndOfFile = 41,
    eNotOpenForWrite = 45,
    eInvalidBlockName = 47,
    eFileAccessErr = 72,
    eFileSystemErr = 73,
    eFileNotFound = 76,
    eWasErased = 83,
    eWriteRefused = 303,        // the database or file refuses the write
    eWholeDatabaseCopyFailed = 356,
    eUnsupportedDrawingExtension = 360,
    eNullDatabase = 506,
};

inline bool isOk(ErrorStatus es) { return es == eOk; }

}  // namespace Tsro
