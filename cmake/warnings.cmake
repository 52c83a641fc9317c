# The warnings the project's own code is kept clean of. Qt's and the other
# libraries' headers come in through imported targets, as system headers, so
# their warnings stay out. PARVENOR_WERROR makes them errors: ./test and the
# sanitizer and fuzz builds turn it on, so that a warning fails the suite.

option(PARVENOR_WERROR "Make every compiler warning an error" OFF)

add_compile_options(-Wall -Wextra -Wshadow)
if(PARVENOR_WERROR)
    add_compile_options(-Werror)
endif()
