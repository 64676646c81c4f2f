#pragma once

#include <string>

#include "ICloneable.h"

// The one work-history entry of a résumé: where and when the person worked.
// Both fields are free text, stored and handed back unchanged.
class WorkExperience final : public ICloneable {
public:
    WorkExperience() = default;

    [[nodiscard]] std::string GetCompany() const;
    void SetCompany(std::string newCompany);
    [[nodiscard]] std::string GetWorkDate() const;
    void SetWorkDate(std::string newWorkDate);

    // A new entry with the same company and work date; the caller owns it.
    [[nodiscard]] ICloneable* Clone() const override;

private:
    std::string company;
    std::string workDate;
};
