#pragma once

#include <string>

// "工作经历：" (work experience, then a full-width colon) in GBK: the label
// that begins every second line the model prints, written once for the tests.
inline const std::string kWorkExperienceLabel = "\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA";
