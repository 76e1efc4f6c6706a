#pragma once
// Status codes of data operations. 0 is success; other values are the host's. Only the codes that
// the host and the module produce or test by meaning have names; any other value passes through.

namespace Tsro {

enum ErrorStatus : int {
    eOk = 0,
    eNotImplemented = 1,        // the host or a module offers no such operation
    eNotApplicable = 2,
    eInvalidInput = 3,          // invalid input, nothing found, or the file is open as a document
    eNotThatKindOfClass = 5,    // the object is not of the class asked for
    eOutOfMemory = 6,
    eInvalidOpenState = 8,
    eNullObjectId = 16,
    eNotInDatabase = 21,        // the object is not part of a database
    eKeyNotFound = 22,
    eDuplicateKey = 23,
    eDuplicateRecordName = 24,  // a symbol table already has a record of that name
    eAlreadyInDb = 30,          // the object already belongs to a database
    eWrongObjectType = 34,
    eWrongDatabase = 35,
    eEndOfFile = 41,
    eNotOpenForWrite = 45,
    eInvalidBlockName = 47,
    eSelfReference = 61,        // a block would contain itself
    eCannotScaleNonUniformly = 62,
    eFileAccessErr = 72,
    eFileSystemErr = 73,
    eFileNotFound = 76,
    eWasOpenedForWrite = 80,
    eWasOpenedForRead = 81,
    eWasErased = 83,
    eOnLockedLayer = 87,        // the entity lies on a locked layer
    eInvalidExtents = 90,       // the box of what an entity draws is not finite
    eNullExtents = 91,          // the entity draws nothing that has a box
    eRegappIdNotFound = 110,    // extended data of an application the drawing has not registered
    eBadDrawingFile = 126,      // a drawing text that is damaged (truncated, wrong values, a block in itself)
    eBinaryDwgFile = 127,       // a binary DWG file: this host reads drawings as DXF text only
    eNotDrawingFile = 128,      // a file that holds no drawing
    eCannotBeErased = 129,      // the object belongs to what every drawing must have
    eLockViolation = 140,       // the document cannot be locked as asked
    eUserCancelled = 180,       // the user cancelled the input
    eWriteRefused = 303,        // the database or file refuses the write
    eNoViewForGraphics = 337,   // a view could not be set up for the graphics asked for
    eNoPreview = 393,           // a drawing's preview could not be made
    eWholeDatabaseCopyFailed = 356,
    eUnsupportedDrawingExtension = 360,
    eNullDatabase = 506,
};

inline bool isOk(ErrorStatus es) { return es == eOk; }

}  // namespace Tsro
