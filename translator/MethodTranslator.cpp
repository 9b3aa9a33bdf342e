#include "translator/MethodTranslator.h"

namespace corvane {

TranslationResult TranslateMethodBody(const DexBytes&, const DexModel&, RegisterTable&, const CodeItemHead&,
                                      uint32_t, std::string&)
{
    return {};
}

} // namespace corvane
