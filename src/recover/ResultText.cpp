#include "recover/ResultText.h"

std::string ResultText(const RecoverResult& result) {
    std::string flags;
    if (result.defaultName && result.defaultExtension) {
        flags = " (default name and extension)";
    } else if (result.defaultExtension) {
        flags = " (default extension .ZEP)";
    } else if (result.defaultName) {
        flags = " (default name ZEP_nnnn)";
    }
    switch (result.code) {
        case RECOVER_DONE:
            return "recovered" + flags;
        case RECOVER_SPACE_ALLOCATED:
            return "not recovered: its disk space is already allocated";
        case RECOVER_READ_ERROR:
            return "partly recovered: a sector could not be read" + flags;
        case RECOVER_DIR_NOT_WRITABLE:
            return "not recovered: the directory cannot be written";
        case RECOVER_NAME_EXISTS:
            return "not recovered: a file of that name already exists";
        case RECOVER_WRITE_ERROR:
            return "partly recovered: writing failed (disk full?)" + flags;
        case RECOVER_INCOMPLETE:
            return "partly recovered: the free space ran out" + flags;
        case RECOVER_NAME_INVALID:
            return "not recovered: no usable name" + flags;
        case RECOVER_CANCELLED:
            return "partly recovered: the run was stopped" + flags;
        default:
            return "not recovered (result " + std::to_string(result.code) + ")";
    }
}
