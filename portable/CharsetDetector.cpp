// SPDX-License-Identifier: GPL-3.0-or-later
#include "portable/CharsetDetector.h"

#include <new>
#include <uchardet.h>

namespace portable
{

CharsetDetector::CharsetDetector() : m_detector(uchardet_new())
{
    if (!m_detector)
        throw std::bad_alloc();
}

CharsetDetector::~CharsetDetector()
{
    uchardet_delete(m_detector);
}

void CharsetDetector::feed(QByteArrayView bytes)
{
    // A failure here is an allocation failure inside the library; the verdict then rests on
    // what it had seen, which is what a caller that checks the verdict can live with.
    uchardet_handle_data(m_detector, bytes.data(), static_cast<size_t>(bytes.size()));
}

CharsetDetector::Verdict CharsetDetector::finish()
{
    uchardet_data_end(m_detector);
    Verdict verdict;
    if (const char* name = uchardet_get_charset(m_detector))
        verdict.name = QByteArray(name);
#ifdef PORTABLE_UCHARDET_HAS_CONFIDENCE
    verdict.confidence = verdict.isKnown() ? uchardet_get_confidence(m_detector, 0) : 0.0f;
#else
    verdict.confidence = verdict.isKnown() ? 1.0f : 0.0f;
#endif
    uchardet_reset(m_detector);
    return verdict;
}

CharsetDetector::Verdict CharsetDetector::detect(QByteArrayView bytes)
{
    CharsetDetector detector;
    detector.feed(bytes);
    return detector.finish();
}

} // namespace portable
