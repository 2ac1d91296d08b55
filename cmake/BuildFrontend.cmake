# Script mode (cmake -P): installs the front end's npm packages when the lock file is newer than
# the installed tree, then builds the front end into OUT_DIR and touches STAMP.
# Arguments: FRONTEND_DIR, OUT_DIR, NPM, SERVER_URL, STAMP, GLUE_DIR (where the hosts' page glue
# goes), CONTRACT (the back end's contract,
# from which the build generates src/api/contract.gen.ts).

set(installed ${FRONTEND_DIR}/node_modules/.package-lock.json)
set(need_install FALSE)
if(NOT EXISTS ${installed})
  set(need_install TRUE)
elseif(${FRONTEND_DIR}/package-lock.json IS_NEWER_THAN ${installed}
       OR ${FRONTEND_DIR}/package.json IS_NEWER_THAN ${installed})
  set(need_install TRUE)
endif()

if(need_install)
  # Several build folders share one node_modules: install under a lock beside it (a lock of the
  # folder, not of the machine: other clones and other users install at the same time).
  find_program(FLOCK flock)
  set(lock_prefix)
  if(FLOCK)
    set(lock_prefix ${FLOCK} ${FRONTEND_DIR}/.npm-ci.lock)
  endif()
  execute_process(
    COMMAND ${lock_prefix} ${NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${FRONTEND_DIR}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${FRONTEND_DIR}")
  endif()
endif()

set(ENV{VITE_QUENLOW_SERVER_URL} "${SERVER_URL}")
set(ENV{QUENLOW_CONTRACT} "${CONTRACT}")
set(ENV{QUENLOW_GLUE_DIR} "${GLUE_DIR}")
execute_process(
  COMMAND ${NPM} run build -- --outDir ${OUT_DIR} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${FRONTEND_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the front-end build failed in ${FRONTEND_DIR}")
endif()
file(TOUCH ${STAMP})
