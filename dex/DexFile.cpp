/*
 * Builds a DexModel by running its loading steps in a fixed order, stopping at the first that
 * returns a non-empty message. The header and layout come first, because the digests and the size
 * note need file_size. The model is handed over only after the last step, so a failed load carries
 * an error and no model.
 */
#include "dex/DexFile.h"

#include "dex/Integrity.h"

namespace corvane {

DexLoadResult LoadDexFile(const DexBytes& file)
{
    DexLoadResult result;
    auto model = std::make_unique<DexModel>();

    using Step = std::string (DexModel::*)(const DexBytes&);
    std::string error = model->CopyHeader(file);
    if (error.empty())
        error = model->ValidateLayout(file);
    if (!error.empty()) {
        result.error = std::move(error);
        return result;
    }

    const uint32_t fileSize = model->header.file_size;
    result.computedAdler32 = ComputeAdler32(file.data, file.size, fileSize);
    result.computedSha1 = ComputeSha1(file.data, file.size, fileSize);
    // An oversized file_size is only noted; a failure in a later step still returns this note and
    // both digests with the error.
    if (fileSize > file.size)
        result.notes.push_back("header file_size " + std::to_string(fileSize) + " is larger than the file ("
                               + std::to_string(file.size) + " bytes): checksum and signature were computed "
                               + "up to the end of the file");

    for (Step step : {&DexModel::ReadMapSize, &DexModel::LoadMapItems, &DexModel::LoadStringIds,
                      &DexModel::LoadTypeIds, &DexModel::LoadProtoIds, &DexModel::LoadFieldIds,
                      &DexModel::LoadMethodIds, &DexModel::LoadClassDefs}) {
        error = (model.get()->*step)(file);
        if (!error.empty()) {
            result.error = std::move(error);
            return result;
        }
    }
    result.model = std::move(model);
    return result;
}

} // namespace corvane
