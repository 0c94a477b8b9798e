#pragma once

#include <stdexcept>
#include <string>

// Why a server document was rejected as a whole: the station or element at fault and what is
// wrong with it.
class StationDataError : public std::runtime_error {
public:
    StationDataError(std::string subject, std::string problem)
        : std::runtime_error(subject + ": " + problem),
          mSubject(std::move(subject)),
          mProblem(std::move(problem)) {}

    [[nodiscard]] const std::string& subject() const { return mSubject; }
    [[nodiscard]] const std::string& problem() const { return mProblem; }

private:
    std::string mSubject;
    std::string mProblem;
};
