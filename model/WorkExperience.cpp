#include "WorkExperience.h"

#include <utility>

std::string WorkExperience::GetCompany() const
{
    return company;
}

void WorkExperience::SetCompany(std::string newCompany)
{
    company = std::move(newCompany);
}

std::string WorkExperience::GetWorkDate() const
{
    return workDate;
}

void WorkExperience::SetWorkDate(std::string newWorkDate)
{
    workDate = std::move(newWorkDate);
}

ICloneable* WorkExperience::Clone() const
{
    // Both fields are values, so a member-wise copy is already independent.
    return new WorkExperience(*this);
}
