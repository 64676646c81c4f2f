#include "Resume.h"

#include <iostream>
#include <memory>
#include <utility>

namespace {

// "工作经历：" (work experience, then a full-width colon) in GBK
constexpr const char* kWorkExperienceLabel = "\xB9\xA4\xD7\xF7\xBE\xAD\xC0\xFA\xA3\xBA";

}  // namespace

Resume::Resume(std::string newName) : name(std::move(newName)), work(new WorkExperience()) {}

Resume::Resume(const WorkExperience* workToCopy) : work(static_cast<WorkExperience*>(workToCopy->Clone())) {}

Resume::~Resume()
{
    delete work;
}

void Resume::SetPersonalInfo(std::string newSex, std::string newAge)
{
    sex = std::move(newSex);
    age = std::move(newAge);
}

void Resume::SetWorkExperience(std::string workDate, std::string company)
{
    work->SetWorkDate(std::move(workDate));
    work->SetCompany(std::move(company));
}

void Resume::Display() const
{
    std::cout << name + " " + sex + " " + age << std::endl;
    std::cout << kWorkExperienceLabel + work->GetWorkDate() + " " + work->GetCompany() << std::endl;
}

ICloneable* Resume::Clone() const
{
    // The private constructor clones the work entry; the rest are values.
    // std::make_unique cannot reach that constructor, so `new` is written
    // here. Until the copy is complete it belongs to `copy`, so a copy that
    // runs out of memory half-way is released with its entry.
    std::unique_ptr<Resume> copy(new Resume(work));
    copy->age = age;
    copy->name = name;
    copy->sex = sex;
    return copy.release();  // the caller owns it from here
}
