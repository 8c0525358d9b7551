console.log("page up");
